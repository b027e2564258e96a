/*
 * Asks questions through ZuMessageBox and checks what comes back when a button is clicked, Escape
 * is pressed or the window is closed. question() returns once the box is answered, so a timer
 * started before the call finds the active modal box and acts on it from inside the box's own
 * event loop. The rows of answers_data() choose the action and the expected answer. A second test
 * builds a box without showing it and reads its default button, modality and object name.
 */
#include <zumessagebox.h>

#include <QtTest>

#include <QLabel>
#include <QPushButton>

// Lets the enum travel through QVariant, which the columns and QFETCH use.
Q_DECLARE_METATYPE(QDialogButtonBox::StandardButton)

class tst_ZuMessageBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void defaultButton();
    void cleanup();

private:
    enum Action { Click, Escape, CloseWindow };
};

void tst_ZuMessageBox::cleanup()
{
    // Runs after each row; hidden top-level widgets are listed too, so a box that outlives its
    // test fails here.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ZuMessageBox::answers_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QDialogButtonBox::StandardButton>("button");
    QTest::addColumn<QDialogButtonBox::StandardButton>("expected");

    QTest::newRow("yes") << int(Click) << QDialogButtonBox::Yes << QDialogButtonBox::Yes;
    QTest::newRow("no") << int(Click) << QDialogButtonBox::No << QDialogButtonBox::No;
    QTest::newRow("cancel") << int(Click) << QDialogButtonBox::Cancel << QDialogButtonBox::Cancel;
    // NoButton is expected although answers() passes No as the default button.
    QTest::newRow("escape") << int(Escape) << QDialogButtonBox::NoButton
                            << QDialogButtonBox::NoButton;
    QTest::newRow("close box") << int(CloseWindow) << QDialogButtonBox::NoButton
                               << QDialogButtonBox::NoButton;
}

void tst_ZuMessageBox::answers()
{
    QFETCH(int, action);
    QFETCH(QDialogButtonBox::StandardButton, button);
    QFETCH(QDialogButtonBox::StandardButton, expected);

    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Owner"));
    parent.show();

    bool answered = false;
    QString seenText;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, &parent, [&] {
        auto *box = qobject_cast<ZuMessageBox *>(QApplication::activeModalWidget());
        // Ticks before the box is up, or after it was answered, do nothing, so the action happens
        // once.
        if (!box || answered)
            return;
        answered = true;
        seenText = box->findChild<QLabel *>(QStringLiteral("zu_messagebox_text"))->text();
        switch (Action(action)) {
        case Click:
            QTest::mouseClick(box->buttonBox()->button(button), Qt::LeftButton);
            break;
        case Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case CloseWindow:
            box->close();
            break;
        }
    });
    poll.start();

    const QDialogButtonBox::StandardButton answer
            = ZuMessageBox::question(QStringLiteral("Save?"), QString(),
                                     QDialogButtonBox::Yes | QDialogButtonBox::No
                                             | QDialogButtonBox::Cancel,
                                     &parent, QDialogButtonBox::No, true);
    QVERIFY(answered);
    QCOMPARE(seenText, QStringLiteral("Save?"));
    QCOMPARE(answer, expected);
}

void tst_ZuMessageBox::defaultButton()
{
    ZuMessageBox box(QStringLiteral("Go on?"), QStringLiteral("More"),
                     QDialogButtonBox::Yes | QDialogButtonBox::No, nullptr, QDialogButtonBox::No);
    QVERIFY(box.buttonBox()->button(QDialogButtonBox::No)->isDefault());
    QVERIFY(!box.buttonBox()->button(QDialogButtonBox::Yes)->isDefault());
    QVERIFY(box.isModal());
    QCOMPARE(box.objectName(), QStringLiteral("zu_messagebox"));
}

QTEST_MAIN(tst_ZuMessageBox)
#include "tst_zumessagebox.moc"
