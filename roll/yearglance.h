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
};

// The year's figures, read in one statement, and the supply files <code>_<year>_<n>.TXT of the
// folder (the newest run: the files written within a minute of the newest one).
Glance read(Tdm &dm, const Annuality &year, const QString &supplyFolder, const QString &enteCode);

// One line for the workspace: "Annualità 2010: 80 record, 1 completi, 0 bozze, 79 senza stato -
// ultima fornitura 13/12/2026 01:33 (M999_2010_1.TXT)", or "... - nessuna fornitura".
QString text(const Glance &g, int year);

}  // namespace yearglance
