#pragma once
// Generated notes shared by the benchmarks: the same shape of tree wherever a
// benchmark needs a large note.

#include "model/ToDoListClass.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace bench {

/// Letters, digits and blanks; the export benchmarks add characters that
/// HTML must escape.
inline constexpr const char* kPlainLetters =
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr const char* kLettersToEscape =
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>&";

inline QString RandomText(std::mt19937& random, int minLength, int maxLength,
                          const char* letters = kPlainLetters)
{
    const int letterCount = int(std::char_traits<char>::length(letters));
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::uniform_int_distribution<int> letter(0, letterCount - 1);
    QString text(length(random), Qt::Uninitialized);
    for (QChar& c : text)
        c = QLatin1Char(letters[letter(random)]);
    return text;
}

/// A note of `items` items nested up to six levels, names of 10 to 60
/// characters, a third of them completed, half of them expanded and a
/// two-line note text on every tenth item.
inline std::shared_ptr<ToDoListClass> GenerateNote(int items, unsigned seed = 42,
                                                   const char* letters = kPlainLetters)
{
    constexpr int kMaxDepth = 6;
    std::mt19937 random(seed);
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    std::vector<ToDoNodeClass*> path;  // the last node made at each depth
    for (int i = 0; i < items; ++i) {
        const int deepest = std::min<int>(kMaxDepth, int(path.size()) + 1);
        const int depth = std::uniform_int_distribution<int>(1, deepest)(random);
        path.resize(depth - 1);
        ToDoNodeClass* parent = path.empty() ? nullptr : path.back();
        ToDoNodeClass* node = tree->NewNode();
        node->Index = i;
        node->ThisItem->Name = RandomText(random, 10, 60, letters);
        node->ThisItem->Completed = random() % 3 == 0;
        node->Expanded = random() % 2 == 0;
        if (i % 10 == 0)
            node->ThisItem->Note = RandomText(random, 20, 200, letters) + QStringLiteral("\n") +
                RandomText(random, 0, 80, letters);
        node->MyParent = parent;
        (parent ? parent->Children : tree->TheList).push_back(node);
        path.push_back(node);
    }
    return tree;
}

}  // namespace bench
