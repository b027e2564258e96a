#ifndef ZUWIDGET_H
#define ZUWIDGET_H

#include "zufc_global.h"

#include <QFrame>

class QTimer;
class ZuWidgetHelper;

/// The base of every window and composite widget of the application.
///
/// A ZuWidget owns a ZuWidgetHelper that saves and restores its window geometry and sets its
/// titles. With enableUpdateUi(true) it calls updateUiState() on the GUI thread at a steady
/// interval, so a subclass can keep its controls in step with state that changes without a
/// signal (a playback position, say). retranslate() is called on every top-level ZuWidget when
/// the language changes through ZuLangItemModel.
class ZUFC_EXPORT ZuWidget : public QFrame
{
    Q_OBJECT
public:
    /// \a asWindow makes the widget a top-level window (Qt::Window is added to \a flags) even
    /// with a parent; \a frameless drops the system frame.
    explicit ZuWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = {}, bool asWindow = false,
                      bool frameless = false);
    ~ZuWidget() override;

    ZuWidgetHelper *widgetHelper() const { return m_helper; }

    /// While enabled, updateUiState() runs every updateUiInterval() milliseconds.
    void enableUpdateUi(bool enable);
    bool isUpdateUiEnabled() const;
    void setUpdateUiInterval(int msec);
    int updateUiInterval() const;

    /// Whether the user may resize the window; when off, the window keeps the size it has.
    void setSizingEnabled(bool enable);
    bool isSizingEnabled() const { return m_sizingEnabled; }

    static constexpr int kDefaultUpdateUiIntervalMs = 100;

public Q_SLOTS:
    /// Brings the controls in line with the current state; called by the periodic update.
    virtual void updateUiState();
    /// Sets every user-visible text again in the current language.
    virtual void retranslate();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    ZuWidgetHelper *m_helper;

private:
    void applySizing();

    QTimer *m_updateUiTimer;
    bool m_sizingEnabled = true;
};

#endif // ZUWIDGET_H
