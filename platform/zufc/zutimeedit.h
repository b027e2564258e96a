#ifndef ZUTIMEEDIT_H
#define ZUTIMEEDIT_H

#include "zufc_global.h"

#include <QDateTimeEdit>

/// The application's time editor: a QDateTimeEdit that edits a time of day, with up and down
/// arrows and out-of-range input corrected to the nearest allowed time.
class ZUFC_EXPORT ZuTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit ZuTimeEdit(QWidget *parent = nullptr);
    ~ZuTimeEdit() override;
};

#endif // ZUTIMEEDIT_H
