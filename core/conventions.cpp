/*
 * Counts whole days from 30 December 1899, so 31 December 1899 is day 1.
 */
#include "conventions.h"

#include <QDate>

int conventions::dayNumber(const QDate &date) { return int(QDate(1899, 12, 30).daysTo(date)); }
