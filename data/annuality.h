#pragma once
// A reporting year: its ANNUALITA row, resolved once against the database and handed on to
// the workspace, the supply file and the command line.

#include <QtGlobal>

#include <optional>

class Tdm;

struct Annuality {
    qint64 id = 0;
    int year = 0;
};

// The year's row as the database holds it, created when there is none; when another
// workstation creates it at the same moment, its row. It becomes the current row of
// IBttANNUALITA, re-read when this workstation's list does not have it yet.
Annuality openAnnuality(Tdm &dm, int year);

// The year's row when the database has one; nothing is created.
std::optional<Annuality> findAnnuality(Tdm &dm, int year);

// Everything opening a year for work needs: the cadastral first-names flag, the year's row
// (as openAnnuality), and the roll dataset open on it.
Annuality openYearRoll(Tdm &dm, int year);
