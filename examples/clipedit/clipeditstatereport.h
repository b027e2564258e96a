#ifndef CLIPEDITSTATEREPORT_H
#define CLIPEDITSTATEREPORT_H

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class ZuClipDialog;

/// For scripts that drive the demo host from outside: on SIGUSR1 the host prints one line of
/// JSON on stdout with what its window shows (every segment, the "whole" flag, the current row,
/// whether a question is open) and where its main controls are on the screen.
class ClipEditStateReport : public QObject
{
    Q_OBJECT
public:
    explicit ClipEditStateReport(QObject *parent = nullptr);
    ~ClipEditStateReport() override;

    /// The window to describe; null prints an empty report.
    void setDialog(ZuClipDialog *dialog);
    /// Whether the signal handler is in place.
    bool isActive() const { return m_notifier != nullptr; }

private:
    void report();

    QPointer<ZuClipDialog> m_dialog;
    QSocketNotifier *m_notifier = nullptr;
};

#endif // CLIPEDITSTATEREPORT_H
