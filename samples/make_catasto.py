#!/usr/bin/env python3
"""Writes the sample municipality's cadastral supply, catasto_M999.txt (samples/README.md).

The land registry's supply for the waste tax: one record a line, fields separated by "|" (each
field ended by one, as the registry writes them), field 4 the record type:

    1  a real-estate unit      M999|sezione|ID_IMMOBILE|F|1|categoria|classe|superficie|consistenza|
                               rendita lire|rendita euro|partita|annotazione|lotto|edificio|scala|
                               interno 1|interno 2|piano 1|piano 2|piano 3|piano 4|
    2  its identifiers         M999||ID_IMMOBILE|F|2| then groups of six: sezione|foglio|particella|
                               denominatore|subalterno|edificialita|
    3  its addresses           M999||ID_IMMOBILE|F|3| then groups of twelve: codice toponimo|
                               toponimo|denominazione|codice strada|civico 1|civico 2|civico 3|
                               fonte|data|localita|km|cap|
    4  a holder's right        M999||ID_IMMOBILE|F|4|ID_SOGGETTO|diritto|quota|  (the program ignores it)
    5  a holder, a person      M999||ID_IMMOBILE|F|5|ID_SOGGETTO|cognome|nome|sesso|GGMMAAAA|
                               luogo di nascita|codice fiscale|
    6  a holder, not a person  M999||ID_IMMOBILE|F|6|ID_SOGGETTO|denominazione|sede|codice fiscale|

Each unit is followed by its identifiers, addresses and holders. Every person, company, fiscal
code and address is invented (see make_samples.py). The units of the sample tax files' people
are where those files put them: same street, house number, sheet and parcel, so that a record
of the roll finds its unit by fiscal code, name, company name or address. The cadastral street
name ("denominazione") carries the street's kind, as the tax files write the street, so the
search by address finds it.

    python3 samples/make_catasto.py      # rewrites catasto_M999.txt beside this script
"""
import os
import random
import sys

sys.dont_write_bytecode = True   # nothing left beside the samples
import make_samples as tax  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PLACE = tax.PLACE
FILE = "catasto_M999.txt"

KINDS = {"VIA": "1", "PIAZZA": "2", "SALITA": "3", "VICO": "4", "CORSO": "5", "LARGO": "6", "STRADA": "7",
         "VICOLO": "8"}
CAP = "16099"
CATEGORY = {"1": ["A02", "A03", "A03", "A04"], "2": ["A03"], "3": ["C01"], "4": ["C06"], "5": ["C02", "D08"]}


def born_of(cf):
    """Day, month, year and sex of a person's fiscal code of these samples (born 1930-1988)."""
    yy, month, day = int(cf[6:8]), tax.MONTHS.index(cf[8]) + 1, int(cf[9:11])
    female = day > 40
    return (day - 40 if female else day, month, 1900 + yy), "F" if female else "M"


class Supply:
    def __init__(self):
        self.lines = []
        self.rnd = random.Random(4404)
        self.next_unit = 3100001
        self.subjects = {}          # a holder's key (fiscal code) -> ID_SOGGETTO
        self.next_subject = 7200001
        self.counts = {"UIU": 0, "IDENTIF": 0, "INDIRIZZI": 0, "INTESTATI": 0, "lines": 0}

    def record(self, unit, kind, fields):
        self.lines.append("|".join([PLACE, "", str(unit), "F", kind] + fields) + "|")

    def subject(self, key):
        if key not in self.subjects:
            self.subjects[key] = self.next_subject
            self.next_subject += 1
        return str(self.subjects[key])

    def unit(self, category, scala="", interno="", piano="", surface=None, identifiers=(), addresses=(),
             persons=(), companies=(), rights=True):
        """identifiers: (foglio, particella, sub); addresses: (street, civico1, civico2);
        persons: (surname, name, cf); companies: (name, seat, number)."""
        r = self.rnd
        unit = self.next_unit
        self.next_unit += 1
        if surface is None:
            surface = str(r.randint(18, 180))
        classe = str(r.randint(1, 6))
        vani = "%d,%d" % (r.randint(2, 8), r.choice([0, 5])) if category.startswith("A") else str(r.randint(12, 90))
        rendita = "%d,%02d" % (r.randint(90, 1400), r.randint(0, 99))
        self.record(unit, "1", [category, classe, surface, vani, "", rendita, "", "", "", "", scala, interno, "",
                                piano, "", "", ""])
        self.counts["UIU"] += 1
        # identifiers: at most ten a record, so a unit of many parcels takes several records
        groups = [["", f, p, "", s, ""] for f, p, s in identifiers]
        for i in range(0, len(groups), 10):
            self.record(unit, "2", sum(groups[i:i + 10], []))
        self.counts["IDENTIF"] += len(groups)
        groups = []
        for street, civico1, civico2 in addresses:
            kind = street.split(" ")[0]
            groups.append([KINDS[kind], kind, street, "%05d" % (tax.STREETS.index(street) + 1 if street in tax.STREETS
                                                                 else 90 + len(groups)),
                           civico1, civico2, "", "1", "", "", "", CAP])
        for i in range(0, len(groups), 4):
            self.record(unit, "3", sum(groups[i:i + 4], []))
        self.counts["INDIRIZZI"] += len(groups)
        share = "1/%d" % max(1, len(persons) + len(companies))
        for surname, name, cf in persons:
            sid = self.subject(cf or surname + name)
            if cf:
                (d, m, y), sex = born_of(cf)
                born = "%02d%02d%04d" % (d, m, y)
            else:
                born, sex = "", ""
            if rights:
                self.record(unit, "4", [sid, "PROPRIETA'", share])
            self.record(unit, "5", [sid, surname, name, sex, born, PLACE if cf else "", cf])
        for company, seat, number in companies:
            sid = self.subject(number)
            if rights:
                self.record(unit, "4", [sid, "PROPRIETA'", share])
            self.record(unit, "6", [sid, company, seat, number])
        self.counts["INTESTATI"] += len(persons) + len(companies)


def civico_split(civico):
    """The tax file's house number as the registry writes it: the number with its letter."""
    return civico, ""


def main():
    s = Supply()
    r = s.rnd
    # who holds the units of tenants and of other rights: a few landlords
    landlords_p = [("CAMBIASO", "GIANCARLO", tax.fiscal_code("CAMBIASO", "GIANCARLO", (3, 4, 1941), 0)),
                   ("DELL'ACQUA", "GIORGIO", tax.fiscal_code("DELL'ACQUA", "GIORGIO", (17, 9, 1950), 0))]
    landlords_c = [("IMMOBILIARE SAN ROCCO SRL", "RIVALTA LIGURE", tax.vat_number(6101)),
                   ("SOCIETA' DEL PORTO DI RIVALTA SPA", "GENOVA", tax.vat_number(6102))]

    def holders_of(rec, i):
        """The unit's holders: the occupant (owner, usufructuary) or a landlord (tenant, other)."""
        persons, companies = [], []
        occupant_person = rec["persona"] == "1"
        if rec["titolo"] in ("1", "2"):
            if occupant_person:
                persons.append((rec["cognome"], rec["nome"], rec["cf"]))
            else:
                companies.append((rec["ragsoc"], rec["comune"], rec["cf"]))
            if rec["titolo"] == "2" or (occupant_person and i % 5 == 1):
                # a co-owner, or the bare owner of a usufruct: somebody of the family
                relative = ("BONIFACINO" if i % 2 else "ROMAIRONE", "ELENA" if i % 2 else "MATTIA")
                persons.append(relative + (tax.fiscal_code(relative[0], relative[1], (1 + i % 27, 1 + i % 12,
                                                                                        1950 + i), i % 2),))
        elif i % 2:
            persons.append(landlords_p[i % 4 // 2])
        else:
            companies.append(landlords_c[i % 4 // 2])
        return persons, companies

    def from_roll(recs, every):
        for i, rec in enumerate(recs):
            if i % every:
                continue
            category = r.choice(CATEGORY[rec["uso"]])
            sub = rec["sub"] or str(r.randint(1, 12))   # where the roll has none, the archive gives it
            identifiers = [(rec["foglio"], rec["particella"], sub)]
            if i % 7 == 3:       # a unit on two parcels
                identifiers.append((rec["foglio"], str(int(rec["particella"]) + 1), sub))
            if i % 11 == 5:      # and one on three: "Riferimenti trovati"
                identifiers += [(rec["foglio"], str(int(rec["particella"]) + 1), ""),
                                (str(int(rec["foglio"]) + 1), "1" + rec["particella"], "")]
            addresses = [(rec["via"], *civico_split(rec["civico"]))]
            if i % 6 == 2:       # a corner building, on a second street too
                addresses.append((tax.STREETS[(tax.STREETS.index(rec["via"]) + 5) % len(tax.STREETS)],
                                  str(r.randint(1, 40)), ""))
            persons, companies = holders_of(rec, i)
            s.unit(category, scala=rec["scala"], interno=rec["interno"], piano=r.choice(["T", "1", "2", "3"]),
                   identifiers=identifiers, addresses=addresses, persons=persons, companies=companies,
                   rights=i % 3 != 0)

    # the delimited tax file's people, every one; the fixed-width file's, one in four
    from_roll(tax.records(tax.PEOPLE_A, tax.COMPANIES_A, 2009, 4711), 1)
    from_roll(tax.records(tax.PEOPLE_B, tax.COMPANIES_B, 2010, 5200), 4)

    # people who are in no tax file: surnames with an apostrophe, holders registered without a
    # first name (the whole name in the surname), a company with many units, a unit without address
    s.unit("A03", scala="A", interno="4", piano="2", identifiers=[("12", "415", "7")],
           addresses=[("VIA DELL'ACQUASANTA", "5", "")],
           persons=[("D'ANGELO ROSARIA", "", ""), ("DELL'ACQUA", "GIORGIO", landlords_p[1][2])])
    s.unit("C06", identifiers=[("12", "415", "21")], addresses=[("VIA DELL'ACQUASANTA", "5", "R")],
           persons=[("D'ANGELO ROSARIA", "", "")])
    s.unit("A02", interno="1", piano="T", identifiers=[("3", "77", "1"), ("3", "78", "1")],
           addresses=[("SALITA SAN ROCCO", "11", ""), ("VIA AL FARO", "2", "")],
           persons=[("ROSSI MARIO", "", ""), ("ROSSI", "MARIA", tax.fiscal_code("ROSSI", "MARIA", (8, 3, 1947), 1))])
    s.unit("A04", identifiers=[("6", "201", "3")], addresses=[("VICOLO DEL PORTICCIOLO", "9", "")],
           persons=[("D'AMICO", "PASQUALE", tax.fiscal_code("D'AMICO", "PASQUALE", (21, 12, 1939), 0)),
                    ("DALL'ORTO", "ASSUNTA", tax.fiscal_code("DALL'ORTO", "ASSUNTA", (2, 6, 1944), 1))])
    for n in range(4):
        s.unit("C02", identifiers=[("19", str(600 + n), str(n + 1))], addresses=[("STRADA DEL COLLE", "40", str(n + 1))],
               companies=[landlords_c[0]])
    s.unit("F01", surface="", identifiers=[("19", "612", "")], addresses=[], companies=[landlords_c[1]])

    s.counts["lines"] = len(s.lines)
    with open(os.path.join(HERE, FILE), "wb") as f:
        f.write("".join(line + "\r\n" for line in s.lines).encode("cp1252"))
    return s.counts


if __name__ == "__main__":
    counts = main()
    print(FILE + ":", ", ".join("%s %d" % kv for kv in counts.items()))
