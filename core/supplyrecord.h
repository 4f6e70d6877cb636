#pragma once
// The records of the telematic supply file: fixed width, 368 characters, "A" at the end. A
// receiver reads them by position, so every field follows one rule of cutting and padding.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

namespace supply {

constexpr int RecordLength = 368;
constexpr int DetailsPerFile = 8000;

// Text of length n: cut to n, trim blanks and control characters, pad with blanks, a-z to A-Z.
QString text(const QVariant &value, int n);
// ddmmyyyy, or eight blanks when there is no date.
QString date(const QVariant &value);
// A whole number with at least four digits.
QString number(int value);

// Municipality name (20) and province (2) by code, letter case ignored; the first row in the
// list's order wins for a code that occurs twice.
class MunicipalityLookup {
public:
    // rows in COMUNE order: (CODICE, COMUNE, PROV)
    void add(const QString &code, const QString &name, const QString &province);
    // blanks when the code is empty or unknown
    QString name(const QString &code) const;
    QString province(const QString &code) const;
    int size() const { return map_.size(); }

private:
    QHash<QString, QPair<QString, QString>> map_;
};

struct Ente {
    QVariant codiceFiscale, denominazione, citta, prov;
};

QString header(const Ente &ente, int anno);   // anno: the annuality; the file carries anno - 1
QString footer(const Ente &ente, int anno);
// One roll record, its columns by name.
using Columns = std::function<QVariant(const char *column)>;
QString detail(const Columns &value, const MunicipalityLookup &comuni);
// The columns detail() reads, so that a reader fetches only those.
const QList<const char *> &detailColumns();

// A record as the file holds it: Windows-1252 bytes and CR LF.
QByteArray line(const QString &record);

}  // namespace supply
