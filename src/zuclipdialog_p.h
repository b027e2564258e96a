#ifndef ZUCLIPDIALOG_P_H
#define ZUCLIPDIALOG_P_H

/// Marks a row widget that connectSignalSlotsForSegment() has wired to its dialog.
constexpr const char *kConnectedProperty = "_zu_clipdialog_connected";

#endif // ZUCLIPDIALOG_P_H
