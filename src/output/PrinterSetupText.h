#pragma once
// The page set-up as the program keeps it in the preference "PrinterSetup":
// its own small text of "key=value" lines naming the printer, the paper size
// (by its Qt page-size key, e.g. "A4", "Letter") and the orientation:
//
//     printer=Office Laser
//     pagesize=A4
//     orientation=portrait
//
// Unknown keys and values are passed over, so a set-up text keeps working when
// its printer is gone: the printer then stays the default one.

#include <QString>

class QPrinter;

namespace output {

/// The set-up text of a printer's current settings.
QString SetupString(const QPrinter& printer);
/// Applies a set-up text to a printer: what it names and the printer can take.
void ApplySetupString(QPrinter& printer, const QString& setup);

}  // namespace output
