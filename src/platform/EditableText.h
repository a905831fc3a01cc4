#pragma once
// A text field as the program's commands see it: its text, the insertion
// point (0-based) and the length of the selection. Positions and lengths count
// characters (UTF-16 code units of QString). Implemented by the list's cell
// editor and by the program's own text field, so a command such as a time
// stamp works on either.

#include <QString>

namespace platform {

class EditableText {
public:
    virtual ~EditableText() = default;

    virtual QString Text() const = 0;
    /// Replaces the whole text; counts as a change of the text, as typing does.
    virtual void SetText(const QString& text) = 0;

    virtual int SelStart() const = 0;
    /// Moves the insertion point; the selection becomes empty.
    virtual void SetSelStart(int start) = 0;

    virtual int SelLength() const = 0;
    /// Selects `length` characters from SelStart; a length past the end of
    /// the text selects up to the end.
    virtual void SetSelLength(int length) = 0;
};

}  // namespace platform
