#pragma once
// A year at a glance: how many records it holds, how many are complete, drafts or without a
// state, and the supply files last written for it.

#include "data/annuality.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Tdm;

namespace yearglance {

struct Glance {
    int records = 0;
    int complete = 0;       // STATO "C"
    int drafts = 0;         // STATO "B"
    int withoutState = 0;   // no STATO: loaded by an import, never opened
    QStringList lastFiles;  // file names of the last supply written for the year, in order
    QDateTime lastWritten;  // when they were written; invalid when none
    int blocking = -1;      // records with a blocking problem at the last check; -1: none run
    QDateTime checkedAt;    // when that check ran
};

// The figure of the last check of the year run in this program on the data module's database,
// which read() gives back until the next check.
void rememberCheck(const Tdm &dm, const Annuality &year, int blockingRecords,
                   const QDateTime &when = QDateTime::currentDateTime());

// The year's figures, read in one statement, and the supply files <code>_<year>_<n>.TXT of the
// folder (the newest run: the files written within a minute of the newest one).
Glance read(Tdm &dm, const Annuality &year, const QString &supplyFolder, const QString &enteCode);

// One line for the workspace: "Annualità 2010: 80 record, 1 completo, 0 bozze, 79 senza stato,
// 3 con problemi bloccanti (controllo del 13/12/2026 01:30) - ultima fornitura 13/12/2026 01:33
// (M999_2010_1.TXT)"; "..., problemi bloccanti non controllati" before a check, "... - nessuna
// fornitura" before a supply.
QString text(const Glance &g, int year);

}  // namespace yearglance
