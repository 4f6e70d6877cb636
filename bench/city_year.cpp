// A city's year for the benchmarks: a cadastral archive of UNITS units and year 2010 of RECORDS
// records on it, as a large Italian city keeps them.
//   city_year populate DATABASE RECORDS UNITS [SEED]
//
// The records: about 600 surnames with a frequency like that of Italian surnames (a few very
// common, a long tail; some with an apostrophe or an accent), first names of both sexes, fiscal
// codes made from them (check letter right, but one in two hundred typed wrong), companies about
// 8 % with a partita IVA and a seat elsewhere; complete 92 %, drafts 3 %, without state 5 %
// (loaded by an import, never opened). Each record occupies a unit drawn from the archive and
// carries its identifiers and address; one in fifty carries identifiers no unit has.
// The archive: unit u has one identifier (sheet u / 1500 + 1, parcel u mod 1500 + 1, a subalterno
// most of the time; one sheet in four written with a leading zero), one address and one or two
// holders. The archive is made on the server (one EXECUTE BLOCK), the records by the client
// through the bulk writer, in one transaction each. DATABASE is a fresh copy of the delivered
// database, a bare path (embedded) or host/port:path; user and password from ISC_USER /
// ISC_PASSWORD.
#include "benchinfo.h"

#include "core/checkchars.h"
#include "data/bulkinsert.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

QString user() { return qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")); }
QString password() { return qEnvironmentVariable("ISC_PASSWORD"); }

// The most common surnames first, then a tail made of stems and endings.
QStringList surnames()
{
    QStringList s = {
        "ROSSI",     "RUSSO",    "FERRARI",  "ESPOSITO", "BIANCHI",  "ROMANO",   "COLOMBO",  "RICCI",    "MARINO",
        "GRECO",     "BRUNO",    "GALLO",    "CONTI",    "DE LUCA",  "MANCINI",  "COSTA",    "GIORDANO", "RIZZO",
        "LOMBARDI",  "MORETTI",  "BARBIERI", "FONTANA",  "SANTORO",  "MARIANI",  "RINALDI",  "CARUSO",   "FERRARA",
        "GALLI",     "MARTINI",  "LEONE",    "LONGO",    "GENTILE",  "MARTINELLI", "VITALE", "LOMBARDO", "SERRA",
        "COPPOLA",   "DE SANTIS", "D'ANGELO", "MARCHETTI", "PARISI", "VILLA",    "CONTE",    "FERRARO",  "FERRI",
        "FABBRI",    "BIANCO",   "MARINI",   "GRASSO",   "VALENTINI", "MESSINA", "SALA",     "DE ANGELIS", "GATTI",
        "PELLEGRINI", "PALUMBO", "SANNA",    "FARINA",   "RIZZI",    "MONTI",    "CATTANEO", "MORELLI",  "AMATO",
        "SILVESTRI", "MAZZA",    "TESTA",    "GRIECO",   "PELLEGRINO", "CARBONE", "GIULIANI", "BENEDETTI", "BARONE",
        "ROSSETTI",  "CAPUTO",   "MONTANARI", "GUERRA",  "PALMIERI", "BERNARDI", "MARTINO",  "FIORE",    "DE ROSA",
        "FERRETTI",  "BELLINI",  "BASILE",   "RIVA",     "DONATI",   "PIRAS",    "VITALI",   "BATTAGLIA", "SARTORI",
        "NERI",      "COSTANTINI", "MILANI", "PAGANO",   "RUGGIERO", "SORRENTINO", "D'AMICO", "ORLANDO", "DAMICO",
        "NEGRI",     "DELL'ACQUA", "CANTÙ",  "NICOLÒ",   "FORTÈ"};
    const QStringList stems = {"BAR", "BER", "CAL", "CAR", "CAS", "COR", "FER", "FON", "GAL", "GAR",
                               "LAN", "MAR", "MOR", "PEL", "RAN", "SER", "TOR", "VAL", "VEN", "ZAN"};
    const QStringList endings = {"ACCHI", "ANI", "ARDI", "ELLI", "ENTI", "ETTI", "INI", "ONE", "OTTI", "UCCI",
                                 "UZZI", "ALDI", "ONI", "ESE", "INO", "ASSO", "IERI", "OLA", "ARO", "EDDU",
                                 "ATO", "IGLIA", "OSSI", "URRO", "AGNI"};
    for (const QString &e : endings)
        for (const QString &st : stems)
            if (s.size() < 600 && !s.contains(st + e))
                s << st + e;
    return s;
}

const QStringList MaleNames = {"GIUSEPPE", "GIOVANNI", "ANTONIO", "MARIO", "LUIGI", "FRANCESCO", "ANGELO", "VINCENZO",
                               "PIETRO", "SALVATORE", "CARLO", "FRANCO", "DOMENICO", "BRUNO", "PAOLO", "MICHELE",
                               "GIORGIO", "ALDO", "SERGIO", "LUCIANO", "MARCO", "ANDREA", "LUCA", "NICCOLÒ", "GIAN PAOLO"};
const QStringList FemaleNames = {"MARIA", "ANNA", "GIUSEPPINA", "ROSA", "ANGELA", "GIOVANNA", "TERESA", "LUCIA",
                                 "CARMELA", "CATERINA", "FRANCESCA", "ANNA MARIA", "ANTONIETTA", "CARLA", "ELENA",
                                 "CONCETTA", "RITA", "MARGHERITA", "FRANCA", "PAOLA", "GIULIA", "SARA", "CHIARA",
                                 "LETIZIA", "NOEMI"};
// Places of birth (cadastral codes) and their weight among the city's people.
const QStringList BirthPlaces = {"H501", "H501", "H501", "F205", "F839", "L219", "D612", "A662", "G273", "C351",
                                 "L736", "E506", "B354", "F158", "G482", "Z404", "Z129", "Z100"};
const QStringList CompanyKinds = {"S.R.L.", "SRL", "S.N.C.", "SAS", "S.P.A.", "& C. SNC", "SOCIETA' COOPERATIVA"};
const QStringList Seats = {"ROMA|RM", "MILANO|MI", "NAPOLI|NA", "TORINO|TO", "BOLOGNA|BO", "FIRENZE|FI", "BARI|BA"};

// The streets of the city: a kind and a name, the same list on both sides.
const QStringList StreetKinds = {"VIA", "VIALE", "CORSO", "PIAZZA", "VICOLO"};
const QStringList StreetNames = {
    "ROMA", "GARIBALDI", "MAZZINI", "CAVOUR", "DANTE ALIGHIERI", "XX SETTEMBRE", "VITTORIO EMANUELE II", "MARCONI",
    "MATTEOTTI", "GRAMSCI", "DELLA REPUBBLICA", "DEI MILLE", "SAN FRANCESCO", "SANTA LUCIA", "DEL POPOLO",
    "DELLA LIBERTÀ", "NICCOLÒ MACHIAVELLI", "DELL'ARTIGIANATO", "DEI GIARDINI", "DEL MARE", "DELLE ROSE", "VERDI",
    "PUCCINI", "ROSSINI", "LEOPARDI", "MANZONI", "CARDUCCI", "PASCOLI", "FOSCOLO", "PETRARCA", "BOCCACCIO", "TASSO",
    "ARIOSTO", "GALILEI", "VOLTA", "FERMI", "COLOMBO", "VESPUCCI", "MARCO POLO", "DELLA STAZIONE", "DEL PORTO",
    "DEL CASTELLO", "DEL DUOMO", "DELLE MURA", "DEL CAMPO", "DEI PINI", "DEGLI ULIVI", "DEI TIGLI", "DEI CIPRESSI",
    "DELLE QUERCE", "TRIESTE", "TRENTO", "GORIZIA", "FIUME", "ZARA", "BOLZANO", "AOSTA", "NIZZA", "TUNISI", "TRIPOLI"};
constexpr int StreetCount = 300;   // StreetKinds x StreetNames

QString street(int k) { return StreetKinds[k % StreetKinds.size()] + QLatin1Char(' ') + StreetNames[(k / StreetKinds.size()) % StreetNames.size()]; }

// The same on the server: DECODE of an expression over a list.
QString decode(const QString &expression, const QStringList &values)
{
    QString s = QStringLiteral("DECODE(") + expression;
    for (int i = 0; i < values.size(); ++i)
        s += QStringLiteral(", %1, '%2'").arg(i).arg(QString(values[i]).replace(QLatin1Char('\''), QStringLiteral("''")));
    return s + QLatin1Char(')');
}

QString streetSql(const QString &k)
{
    return decode(QStringLiteral("MOD(%1, %2)").arg(k).arg(StreetKinds.size()), StreetKinds) + QStringLiteral(" || ' ' || ") +
           decode(QStringLiteral("MOD(%1 / %2, %3)").arg(k).arg(StreetKinds.size()).arg(StreetNames.size()), StreetNames);
}

// A unit's place: the street (from 0), the house number.
int unitStreet(qint64 u) { return int((u / 40) % StreetCount); }

// The three letters of a surname or a first name in a codice fiscale.
QString codePart(const QString &text, bool firstName)
{
    QString consonants, vowels;
    for (QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            continue;   // blanks, apostrophes and the accents taken apart
        (QStringLiteral("AEIOU").contains(c) ? vowels : consonants) += c;
    }
    if (firstName && consonants.size() >= 4)
        consonants = QString(consonants[0]) + consonants[2] + consonants[3];
    return (consonants + vowels + QStringLiteral("XXX")).left(3);
}

QString fiscalCode(const QString &surname, const QString &name, const QDate &born, bool female, const QString &place)
{
    static const char Months[] = "ABCDEHLMPRST";
    const QString first15 = codePart(surname, false) + codePart(name, true) +
                            QStringLiteral("%1").arg(born.year() % 100, 2, 10, QLatin1Char('0')) +
                            QLatin1Char(Months[born.month() - 1]) +
                            QStringLiteral("%1").arg(born.day() + (female ? 40 : 0), 2, 10, QLatin1Char('0')) + place;
    return first15 + checkchars::expectedCheckCharacter(first15 + QLatin1Char('X'));
}

QString vatNumber(int serial, int office)
{
    const QString first10 = QStringLiteral("%1%2").arg(serial, 7, 10, QLatin1Char('0')).arg(office, 3, 10, QLatin1Char('0'));
    return first10 + checkchars::expectedCheckCharacter(first10 + QLatin1Char('0'));
}

// Draws ranks 0..n-1 with weights 1 / (rank + 8): a few very common, a long tail.
class Ranks {
public:
    explicit Ranks(int n)
    {
        double total = 0;
        for (int r = 0; r < n; ++r)
            cumulative_.push_back(total += 1.0 / (r + 8));
    }
    int draw(QRandomGenerator &g) const
    {
        const double x = g.generateDouble() * cumulative_.back();
        return int(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
    }

private:
    std::vector<double> cumulative_;
};

void archive(fb::Connection &c, int units)
{
    fb::Transaction tr(c);
    tr.start();
    c.executeImmediate(tr, QStringLiteral(
        "execute block as declare u integer = 1; declare sheet varchar(10); begin while (u <= %1) do begin "
        "sheet = iif(mod(u, 4) = 0, '0', '') || (u / 1500 + 1); "
        "insert into UIU (ID_UIU, CATEGORIA, SUPERFICIE) values (:u, iif(mod(:u, 9) = 0, 'C01', 'A02'), mod(:u, 180) + 30); "
        "insert into IDENTIF (ID_IDENTIF, ID_UIU, FOGLIO, PARTICELLA, SUBALTERNO) values "
        "(:u, :u, :sheet, mod(:u, 1500) + 1, iif(mod(:u * 7, 40) = 0, null, mod(:u * 7, 40))); "
        "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values "
        "(:u, :u, '', %2, mod(:u, 200) + 1); "
        "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE) values "
        "(2 * :u - 1, :u, 'PROPRIETARIO ' || mod(:u, 90000), 'NOME', 'PRPNMO' || lpad(mod(:u, 9999999999), 10, '0')); "
        "if (mod(u, 5) = 0) then insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE, COD_FISCALE) values "
        "(2 * :u, :u, 'IMMOBILIARE ' || mod(:u, 5000) || ' SRL', lpad(mod(:u, 5000), 11, '0')); "
        "u = u + 1; end end")
                               .arg(units)
                               .arg(streetSql(QStringLiteral("(:u / 40)"))));
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_UIU_ID TO %1").arg(units));
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_IDENTIF_ID TO %1").arg(units));
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_INDIRIZZI_ID TO %1").arg(units));
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_INTESTATI_ID TO %1").arg(2 * units));
    tr.commit();
}

void roll(fb::Connection &c, int records, int units, quint32 seed, bool remote)
{
    QRandomGenerator g(seed);
    const QStringList names = surnames();
    const Ranks surnameRank(int(names.size()));
    const Ranks firstNameRank(int(MaleNames.size()));

    fb::Transaction tr(c);
    tr.start();
    c.executeImmediate(tr, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_ANNUALITA_ID TO 1"));
    c.executeImmediate(tr, bench::completeMunicipality());
    const QStringList columns = {"ANNUALITA_ID",   "STATO",          "OCC_PERSONA",        "OCC_CODICE_FISCALE",
                                 "OCC_COGNOME",    "OCC_NOME",       "OCC_RAGSOC",         "OCC_COMUNE_SEDE",
                                 "OCC_PROV_SEDE",  "TITOLO_OCCUPAZIONE", "NATURA_OCCUPAZIONE", "OCC_DATA_INIZIO",
                                 "OCC_DATA_FINE",  "IMM_DEST_USO",   "CAT_COD_COMUNE",     "CAT_TIPO_UNITA",
                                 "CAT_FOGLIO",     "CAT_PARTICELLA", "CAT_SUBALTERNO",     "INDIRIZZO",
                                 "NUM_CIVICO",     "INTERNO",        "SCALA"};
    BulkInsert writer(c, tr, {QStringLiteral("RUOLO"), QStringLiteral("RUOLO_ID"), QStringLiteral("GEN_RUOLO_ID"), columns,
                              remote ? 50 : 1});
    fb::Row row(columns.size());
    const QDate epoch(1925, 1, 1);
    for (int i = 0; i < records; ++i) {
        const double state = g.generateDouble();
        const bool company = g.bounded(100) < 8;
        const QString surname = names[surnameRank.draw(g)];
        QString code, cognome, nome, ragsoc, seat, prov;
        if (company) {
            const QString kind = CompanyKinds[g.bounded(int(CompanyKinds.size()))];
            ragsoc = surname + (g.bounded(2) ? QStringLiteral(" COSTRUZIONI ") : QStringLiteral(" E FIGLI ")) + kind;
            code = vatNumber(int(g.bounded(9999999)) + 1, int(g.bounded(1, 121)));
            const QStringList where = Seats[g.bounded(int(Seats.size()))].split(QLatin1Char('|'));
            seat = where[0];
            prov = where[1];
        } else {
            const bool female = g.bounded(2) == 1;
            const QStringList &first = female ? FemaleNames : MaleNames;
            cognome = surname;
            nome = first[firstNameRank.draw(g) % first.size()];
            const QDate born = epoch.addDays(g.bounded(27000));
            code = fiscalCode(cognome, nome, born, female, BirthPlaces[g.bounded(int(BirthPlaces.size()))]);
            if (g.bounded(200) == 0)   // typed wrong
                code[15] = QChar('A' + (code[15].unicode() - 'A' + 1) % 26);
        }
        const qint64 u = 1 + g.bounded(units);
        const bool unknown = g.bounded(50) == 0;
        const QDate start = QDate(1970, 1, 1).addDays(g.bounded(14600));
        const bool ended = g.bounded(10) == 0;
        row[0] = 1;
        row[1] = state < 0.92 ? QVariant(QStringLiteral("C")) : state < 0.95 ? QVariant(QStringLiteral("B")) : QVariant();
        row[2] = company ? 2 : 1;
        row[3] = code;
        row[4] = cognome;
        row[5] = nome;
        row[6] = ragsoc;
        row[7] = seat;
        row[8] = prov;
        row[9] = QString::number(company ? 3 : 1 + g.bounded(4));
        row[10] = QString::number(company ? 3 : 1 + g.bounded(2));
        row[11] = start;
        row[12] = ended ? QVariant(QDate(2009, 1, 1).addDays(g.bounded(365))) : QVariant();
        row[13] = QString::number(company ? 3 + g.bounded(3) : 1 + g.bounded(2));
        row[14] = QStringLiteral("H501");
        row[15] = QStringLiteral("F");
        row[16] = unknown ? QString::number(9000 + g.bounded(100)) : QString::number(u / 1500 + 1);
        row[17] = QString::number(unknown ? g.bounded(1, 1500) : u % 1500 + 1);
        row[18] = (u * 7) % 40 == 0 ? QString() : QString::number((u * 7) % 40);
        row[19] = street(unitStreet(u));
        row[20] = QString::number(u % 200 + 1);
        row[21] = g.bounded(3) == 0 ? QString::number(g.bounded(1, 30)) : QString();
        row[22] = g.bounded(5) == 0 ? QString(QChar('A' + g.bounded(4))) : QString();
        writer.add(row);
    }
    writer.flush();
    tr.commit();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList a = app.arguments();
    if (a.size() < 5 || a.size() > 6 || a[1] != QLatin1String("populate") || a[3].toInt() <= 0 || a[4].toInt() <= 0) {
        err << "usage: city_year populate DATABASE RECORDS UNITS [SEED]" << Qt::endl;
        return 2;
    }
    const QString database = a[2];
    const int records = a[3].toInt(), units = a[4].toInt();
    const quint32 seed = a.size() == 6 ? a[5].toUInt() : 2010;
    try {
        fb::Connection c;
        c.attach({database, user(), password(), QString()});
        QElapsedTimer t;
        t.start();
        archive(c, units);
        const double archiveSeconds = t.nsecsElapsed() / 1e9;
        t.restart();
        roll(c, records, units, seed, bench::isRemote(database));
        const double rollSeconds = t.nsecsElapsed() / 1e9;
        c.detach();
        out << "a city's year: " << records << " records (seed " << seed << ") on an archive of " << units
            << " units, made in " << QString::number(archiveSeconds, 'f', 1) << " s + " << QString::number(rollSeconds, 'f', 1)
            << " s" << Qt::endl;
    } catch (const fb::Error &e) {
        err << "city_year: " << e.message() << Qt::endl;
        return 1;
    }
    fb::shutdown();
    return 0;
}
