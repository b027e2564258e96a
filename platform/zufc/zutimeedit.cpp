/*
 * Sets up the time editor, which starts at midnight and shows no calendar popup.
 */
#include "zutimeedit.h"

ZuTimeEdit::ZuTimeEdit(QWidget *parent) : QDateTimeEdit(QTime(0, 0), parent)
{
    setCalendarPopup(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

ZuTimeEdit::~ZuTimeEdit() = default;
