#include "TestEnvironment.h"
#include "model/ToDoListClass.h"

namespace {
// MyParent must be set before SiblingsOf is called, because SiblingsOf picks the parent's Children
// or the tree's TheList from it; a null parent appends at the top level.
ToDoNodeClass* add(ToDoListClass& tree, ToDoNodeClass* parent, const QString& name, qint32 index)
{
    ToDoNodeClass* node = tree.NewNode();
    node->ThisItem->Name = name;
    node->Index = index;
    node->MyParent = parent;
    // Until this push_back the node exists but Contains does not find it, as newObjects shows.
    tree.SiblingsOf(node).push_back(node);
    return node;
}
}  // namespace

class TestNoteTree : public QObject {
    Q_OBJECT
private slots:
    // Checks the defaults of a constructed list and of a freshly made node.
    void newObjects()
    {
        ToDoListClass tree;
        tree.Constructor();
        QCOMPARE(tree.TheTitle, QStringLiteral("Untitled"));
        QVERIFY(tree.TheList.empty());
        // An empty list reports -1, one below the lowest index a node can have.
        QCOMPARE(tree.HighestIndex(), -1);
        ToDoNodeClass* node = tree.NewNode();
        QVERIFY(node->ThisItem);
        QVERIFY(node->Children.empty());
        QCOMPARE(node->Index, 0);
        QVERIFY(!node->Expanded);
        QVERIFY(!node->MyParent);
        QVERIFY(!tree.Contains(node));  // made, not yet inserted
    }

    // Builds A{A1, A2{A2a}}, B with indices 0, 1, 2, 7, 4, so the indices are neither contiguous
    // nor in walk order.
    void preOrderWalkAndLookups()
    {
        ToDoListClass tree;
        ToDoNodeClass* a = add(tree, nullptr, QStringLiteral("A"), 0);
        add(tree, a, QStringLiteral("A1"), 1);
        ToDoNodeClass* a2 = add(tree, a, QStringLiteral("A2"), 2);
        add(tree, a2, QStringLiteral("A2a"), 7);
        add(tree, nullptr, QStringLiteral("B"), 4);
        QStringList order;
        QList<int> depths;
        tree.ForEachNode([&](const ToDoNodeClass* node, int depth) {
            order << node->ThisItem->Name;
            depths << depth;
        });
        QCOMPARE(order, QStringList({"A", "A1", "A2", "A2a", "B"}));
        // Depth counts from 1 at the top level, so A2a, two levels below A, is at depth 3.
        QCOMPARE(depths, QList<int>({1, 2, 2, 3, 1}));
        QCOMPARE(tree.HighestIndex(), 7);
        QCOMPARE(tree.FindByIndex(7)->ThisItem->Name, QStringLiteral("A2a"));
        // Index 3 belongs to no node, so the lookup gives nullptr rather than a nearby node.
        QCOMPARE(tree.FindByIndex(3), nullptr);
        QCOMPARE(tree.CountNodes(), 5);
        // PositionOf is zero-based: A2 is the second child of A.
        QCOMPARE(PositionOf(a->Children, a2), 1);
        QCOMPARE(&tree.SiblingsOf(a2), &a->Children);
        QCOMPARE(&tree.SiblingsOf(a), &tree.TheList);
    }

    // Removing A1 from A's Children also detaches A1x, its child, from the walk.
    void removedNodeStaysValid()
    {
        ToDoListClass tree;
        ToDoNodeClass* a = add(tree, nullptr, QStringLiteral("A"), 0);
        ToDoNodeClass* a1 = add(tree, a, QStringLiteral("A1"), 1);
        ToDoNodeClass* a1x = add(tree, a1, QStringLiteral("A1x"), 2);
        // Erasing the pointer from the list only unlinks it; the node is still owned by the tree,
        // so a1 and a1x can still be read below.
        a->Children.erase(a->Children.begin());
        QVERIFY(!tree.Contains(a1));
        QVERIFY(!tree.Contains(a1x));
        QVERIFY(tree.Contains(a));
        // The removed node and its parent link are still usable.
        QCOMPARE(a1->MyParent, a);
        QCOMPARE(a1x->ThisItem->Name, QStringLiteral("A1x"));
        // Only A is still reachable, so the highest index drops from 2 to 0.
        QCOMPARE(tree.HighestIndex(), 0);
    }

    void veryDeepTreeIsWalkedAndReleasedWithoutRecursion()
    {
        auto tree = std::make_unique<ToDoListClass>();
        ToDoNodeClass* parent = nullptr;
        // Deep enough that recursing once per level in the walk or in the destructor would
        // overflow a typical stack.
        const int depth = 200000;
        for (int i = 0; i < depth; ++i)
            parent = add(*tree, parent, QString(), i);
        int deepest = 0;
        tree->ForEachNode([&](const ToDoNodeClass*, int d) { deepest = std::max(deepest, d); });
        QCOMPARE(deepest, depth);
        QVERIFY(tree->Contains(parent));
        // Releasing the tree frees all 200000 nested nodes in one call.
        tree.reset();  // must not overflow the stack
    }
};

QP_TEST_MAIN(TestNoteTree)
#include "tst_notetree.moc"
