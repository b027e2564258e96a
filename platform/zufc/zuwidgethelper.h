#ifndef ZUWIDGETHELPER_H
#define ZUWIDGETHELPER_H

#include "zufc_global.h"

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

/// Window chores that every ZuWidget shares: a default size, the geometry saved in the
/// preference store when the window is hidden or destroyed and restored when it is first shown,
/// and the window titles.
class ZUFC_EXPORT ZuWidgetHelper : public QObject
{
    Q_OBJECT
public:
    explicit ZuWidgetHelper(QWidget *window);
    ~ZuWidgetHelper() override;

    QWidget *window() const { return m_window; }

    /// The size the window gets when no geometry is stored.
    void setDefaultSize(const QSize &size);
    QSize defaultSize() const { return m_defaultSize; }

    /// \a enable turns saving and restoring on; \a restorePosition and \a restoreSize choose
    /// what is restored (a position is used only while it is on a screen).
    void enableRestoreFrameGeometry(bool enable, bool restorePosition, bool restoreSize);
    bool isRestoreFrameGeometryEnabled() const { return m_restoreEnabled; }

    /// Sets \a title on the window and on every child that shows it.
    void setAllWindowTitle(const QString &title);

    /// The preference key under which the geometry is stored: the window's class name, and its
    /// object name when it has one.
    QString geometryKey() const;

    void saveGeometry();
    void restoreGeometry();

Q_SIGNALS:
    void windowTitleChanged(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QSize m_defaultSize;
    bool m_restoreEnabled = false;
    bool m_restorePosition = false;
    bool m_restoreSize = false;
    bool m_restored = false;
};

#endif // ZUWIDGETHELPER_H
