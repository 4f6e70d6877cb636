#!/usr/bin/env python3
"""Writes the sample municipality's two tax files and their import schemas (samples/README.md).

Every person, company, fiscal code and address here is invented. Natural persons' fiscal codes
are well formed (check character included) but name M999 as the place of birth, a code that no
municipality has; companies' numbers name the tax office 000, which does not exist. So no code
of these files can be anybody's.

    python3 samples/make_samples.py      # rewrites the files beside this script
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
PLACE = "M999"          # the sample municipality's cadastral code (invented)
TOWN = "RIVALTA LIGURE"

MONTHS = "ABCDEHLMPRST"
ODD = dict(zip("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
               [1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8,
                12, 14, 16, 10, 22, 25, 24, 23]))
PLAIN = {"À": "A", "È": "E", "É": "E", "Ì": "I", "Ò": "O", "Ù": "U"}


def letters(text):
    return [PLAIN.get(c, c) for c in text.upper() if PLAIN.get(c, c).isalpha()]


def part(text, first_name):
    ls = letters(text)
    cons = [c for c in ls if c not in "AEIOU"]
    vows = [c for c in ls if c in "AEIOU"]
    if first_name and len(cons) >= 4:
        cons = [cons[0], cons[2], cons[3]]
    return "".join((cons + vows + ["X"] * 3)[:3])


def fiscal_code(surname, name, born, female):
    day, month, year = born
    code = part(surname, False) + part(name, True) + "%02d" % (year % 100) + MONTHS[month - 1] \
        + "%02d" % (day + (40 if female else 0)) + PLACE
    total = sum(ODD[c] if i % 2 == 0 else (int(c) if c.isdigit() else ord(c) - 65) for i, c in enumerate(code))
    return code + chr(65 + total % 26)


def vat_number(serial):
    digits = "%07d" % serial + "000"
    total = 0
    for i, d in enumerate(digits):
        n = int(d)
        if i % 2 == 1:
            n = n * 2 - (9 if n * 2 > 9 else 0)
        total += n
    return digits + str((10 - total % 10) % 10)


STREETS = ["VIA DEI CASTAGNI", "PIAZZA DEL MOLO", "SALITA SAN ROCCO", "VIA NICCOLÒ DA RIVALTA", "VICO DELLE ERBE",
           "VIA AL FARO", "CORSO DEI PESCATORI", "VIA DELLE GINESTRE", "LARGO DELLA FORNACE", "VIA SANTA MARTA",
           "STRADA DEL COLLE", "VIA DELL'ACQUASANTA", "PIAZZA DELLA LOGGIA", "VIA DEI MULINI", "VICOLO DEL PORTICCIOLO"]

# (surname, name, female) - first file, then second file: nobody in both
PEOPLE_A = [("BRUZZONE", "ANSELMO", 0), ("CASAREGGIO", "MARTA", 1), ("DELLEPIANE", "GIOVANNI", 0),
            ("FOSSATI", "LUCIA", 1), ("GAGGERO", "PIETRO", 0), ("LERTORA", "ANNA", 1), ("MANGINI", "CARLO", 0),
            ("NOCETI", "ELISA", 1), ("OLIVARI", "FRANCO", 0), ("PARODI", "GIULIA", 1), ("QUEIROLO", "ENZO", 0),
            ("RAGGIO", "SILVIA", 1), ("SCIACCALUGA", "MARIO", 0), ("TASSARA", "ROSA", 1), ("UGOLINI", "NICCOLÒ", 0),
            ("VACCAREZZA", "IRENE", 1), ("ZERBINO", "LUIGI", 0), ("ARATA", "CHIARA", 1), ("BACIGALUPO", "ETTORE", 0),
            ("CAVIGLIA", "NOEMI", 1), ("D'ALBERTIS", "RENZO", 0), ("FIGARI", "ORNELLA", 1), ("GHIGLIONE", "ALDO", 0),
            ("LAVAGNINO", "BICE", 1), ("MASSONE", "PAOLO", 0), ("NOVELLA", "TERESA", 1), ("ODDONE", "SERGIO", 0),
            ("PICASSO", "DANIELA", 1), ("REPETTO", "UGO", 0), ("SANGUINETI", "WANDA", 1), ("TRAVERSO", "IVO", 0),
            ("VALLARINO", "GEMMA", 1), ("ZUNINO", "FABIO", 0), ("BOERO", "LINDA", 1), ("CROVETTO", "TULLIO", 0)]
COMPANIES_A = [("PANIFICIO LA MADIA SNC", TOWN, "GE"), ("BAGNI AURORA SRL", TOWN, "GE"),
               ("FERRAMENTA DEL MOLO SAS", TOWN, "GE"), ("TRATTORIA DA PIPPO SNC", TOWN, "GE"),
               ("CANTIERE NAUTICO LEVANTE SRL", "GENOVA", "GE")]
PEOPLE_B = [("AGOSTI", "LORENZO", 0), ("BERTOLOTTO", "GRAZIELLA", 1), ("CERRUTI", "ANDREA", 0),
            ("DAGNINO", "MIRELLA", 1), ("ERCOLANI", "BRUNO", 0), ("FERRANDO", "SARA", 1), ("GARBARINO", "LUCA", 0),
            ("INGLESE", "PAOLA", 1), ("LANZA", "GUIDO", 0), ("MERELLO", "ALBA", 1), ("NEGRO", "ROBERTO", 0),
            ("ORSINI", "CARLA", 1), ("PASTORINO", "DINO", 0), ("RAVERA", "LETIZIA", 1), ("SOLARI", "MATTEO", 0),
            ("TORRE", "EMMA", 1), ("VIGO", "STEFANO", 0), ("ZANARDI", "FEDERICA", 1), ("ANFOSSI", "GIACOMO", 0),
            ("BENVENUTO", "ROSALBA", 1), ("CANEPA", "ALBERTO", 0), ("DE FERRARI", "LIDIA", 1), ("FERRO", "OSVALDO", 0),
            ("GUALCO", "MARINA", 1), ("LEVAGGI", "NELLO", 0), ("MORÈ", "ADELE", 1), ("PEDEMONTE", "CESARE", 0),
            ("ROLLERI", "FRANCA", 1), ("SCOTTO", "VITTORIO", 0), ("TIXI", "AURORA", 1), ("VERNAZZA", "EMILIO", 0),
            ("BRIGNOLE", "MARISA", 1), ("CUNEO", "RAFFAELE", 0), ("DE BENEDETTI", "ILARIA", 1)]
COMPANIES_B = [("ALBERGO BELVEDERE SRL", TOWN, "GE"), ("MACELLERIA FRATELLI RIVA SNC", TOWN, "GE"),
               ("FARMACIA SAN ROCCO SAS", TOWN, "GE"), ("AGENZIA IMMOBILIARE IL GOLFO SRL", "SAVONA", "SV"),
               ("OFFICINA MECCANICA PORTO & C. SNC", TOWN, "GE"), ("GELATERIA IL PINGUINO SNC", TOWN, "GE")]


def records(people, companies, seed, first_serial):
    rnd = random.Random(seed)
    out = []
    for i, (surname, name, female) in enumerate(people):
        born = (rnd.randint(1, 28), rnd.randint(1, 12), rnd.randint(1930, 1988))
        use = rnd.choice(["1"] * 6 + ["2", "4"])
        out.append({
            "cf": fiscal_code(surname, name, born, female), "persona": "1", "cognome": surname, "nome": name,
            "ragsoc": "", "comune": "", "prov": "",
            "titolo": rnd.choice(["1"] * 5 + ["2", "3", "3", "4"]),
            "natura": "1" if use != "1" else rnd.choice(["1", "2", "2"]),
            "uso": use, **period(rnd), **place(rnd, i),
        })
    for j, (ragsoc, comune, prov) in enumerate(companies):
        out.append({
            "cf": vat_number(first_serial + j), "persona": "2", "cognome": "", "nome": "", "ragsoc": ragsoc,
            "comune": comune, "prov": prov, "titolo": rnd.choice(["1", "3"]), "natura": "3",
            "uso": rnd.choice(["3", "3", "5"]), **period(rnd), **place(rnd, len(people) + j),
        })
    rnd.shuffle(out)
    return out


def period(rnd):
    start = (rnd.randint(1, 28), rnd.randint(1, 12), rnd.randint(1978, 2009))
    # some occupations ended during 2009
    end = (rnd.randint(1, 28), rnd.randint(1, 12), 2009) if start[2] < 2009 and rnd.random() < 0.15 else None
    return {"inizio": start, "fine": end}


def place(rnd, i):
    return {"foglio": str(rnd.randint(1, 24)), "particella": str(rnd.randint(10, 899)),
            "sub": str(rnd.randint(1, 30)) if rnd.random() < 0.85 else "",
            "via": STREETS[i % len(STREETS)], "civico": str(rnd.randint(1, 60)) + rnd.choice([""] * 5 + ["A", "R"]),
            "interno": str(rnd.randint(1, 12)) if rnd.random() < 0.4 else "",
            "scala": rnd.choice(["", "", "", "A", "B"])}


def dmy(d, sep):
    return "" if d is None else sep.join(["%02d" % d[0], "%02d" % d[1], "%04d" % d[2]])


def write(name, lines, end=""):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(("".join(line + "\r\n" for line in lines) + end).encode("cp1252"))


def schema_file(nome, tipo, sepchar, filtro, items):
    head = '<schema nome="%s" tipo="%s" sepchar="%s" filtro="%s"' % (nome, tipo, sepchar, filtro)
    lines = [head + ">"]
    for ordine, inizio, lunghezza, campo, formato in items:
        lines.append('  <item ordine="%d" inizio="%d" lunghezza="%d" nome_campo="%s" formato="%s" />'
                     % (ordine, inizio, lunghezza, campo, formato))
    return lines + ["</schema>"]


# ---- delimited: a heading line, one "D" line per record, a closing line; the filter keeps the "D" lines
DELIMITED = [("cf", "OCC_CODICE_FISCALE"), ("cognome", "OCC_COGNOME"), ("nome", "OCC_NOME"),
             ("ragsoc", "OCC_RAGSOC"), ("comune", "OCC_COMUNE_SEDE"), ("prov", "OCC_PROV_SEDE"),
             ("titolo", "TITOLO_OCCUPAZIONE"), ("natura", "NATURA_OCCUPAZIONE"), ("inizio", "OCC_DATA_INIZIO"),
             ("fine", "OCC_DATA_FINE"), ("uso", "IMM_DEST_USO"), ("belfiore", "CAT_COD_COMUNE"),
             ("tipo", "CAT_TIPO_UNITA"), ("foglio", "CAT_FOGLIO"), ("particella", "CAT_PARTICELLA"),
             ("sub", "CAT_SUBALTERNO"), ("via", "INDIRIZZO"), ("civico", "NUM_CIVICO"), ("interno", "INTERNO"),
             ("scala", "SCALA")]


def delimited():
    recs = records(PEOPLE_A, COMPANIES_A, 2009, 4711)
    lines = ["T;COMUNE DI %s;RUOLO TARSU;ANNO 2009;TRACCIATO: TIPO;%s;SUPERFICIE MQ"
             % (TOWN, ";".join(k.upper() for k, _ in DELIMITED))]
    rnd = random.Random(7)
    for r in recs:
        values = []
        for key, _ in DELIMITED:
            if key in ("inizio", "fine"):
                values.append(dmy(r[key], "/"))
            elif key == "belfiore":
                values.append(PLACE)
            elif key == "tipo":
                values.append("F")
            else:
                values.append(r[key])
        # the area: a column of the file that the roll does not take
        lines.append("D;" + ";".join(values) + ";" + str(rnd.randint(18, 240)))
    lines.append("F;%d" % len(recs))
    write("tarsu2009_delimitato.txt", lines)
    items = [(n + 2, 0, 0, column, "GG/MM/AAAA" if key in ("inizio", "fine") else "")
             for n, (key, column) in enumerate(DELIMITED)]
    write("tarsu2009_delimitato.isch",
          schema_file("Rivalta Ligure TARSU delimitato", "1", ";", "D;", items))
    return len(recs)


# ---- fixed width: every line a record, blanks where a value is missing
FIXED = [("cf", 16, "OCC_CODICE_FISCALE"), ("persona", 1, "OCC_PERSONA"), ("cognome", 30, "OCC_COGNOME"),
         ("nome", 25, "OCC_NOME"), ("ragsoc", 40, "OCC_RAGSOC"), ("comune", 30, "OCC_COMUNE_SEDE"),
         ("prov", 2, "OCC_PROV_SEDE"), ("titolo", 1, "TITOLO_OCCUPAZIONE"), ("natura", 1, "NATURA_OCCUPAZIONE"),
         ("inizio", 8, "OCC_DATA_INIZIO"), ("fine", 8, "OCC_DATA_FINE"), ("uso", 1, "IMM_DEST_USO"),
         ("belfiore", 4, "CAT_COD_COMUNE"), ("tipo", 1, "CAT_TIPO_UNITA"), ("sezione", 3, "CAT_SEZIONE"),
         ("foglio", 5, "CAT_FOGLIO"), ("particella", 5, "CAT_PARTICELLA"), ("sub", 4, "CAT_SUBALTERNO"),
         ("via", 40, "INDIRIZZO"), ("civico", 6, "NUM_CIVICO"), ("interno", 4, "INTERNO"), ("scala", 2, "SCALA")]


def fixed():
    recs = records(PEOPLE_B, COMPANIES_B, 2010, 5200)
    lines = []
    for r in recs:
        line = ""
        for key, width, _ in FIXED:
            if key in ("inizio", "fine"):
                value = dmy(r[key], "")
            elif key == "belfiore":
                value = PLACE
            elif key == "tipo":
                value = "F"
            elif key == "sezione":
                value = ""
            else:
                value = r[key]
            assert len(value) <= width, (key, value)
            line += value.ljust(width)
        lines.append(line)
    # as an old DOS program ends its files: Ctrl-Z after the last line
    write("tarsu2009_campifissi.txt", lines, "\x1a")
    items, start = [], 1
    for key, width, column in FIXED:
        items.append((0, start, width, column, "GGMMAAAA" if key in ("inizio", "fine") else ""))
        start += width
    write("tarsu2009_campifissi.isch",
          schema_file("Rivalta Ligure TARSU campi fissi", "2", "", "", items))
    return len(recs)


# ---- a few more records in the delimited layout, each with a problem planted for the year's check
# to find: read with the same schema as tarsu2009_delimitato.txt
def planted():
    def person(surname, name, born, female, **over):
        r = {"cf": fiscal_code(surname, name, born, female), "persona": "1", "cognome": surname, "nome": name,
             "ragsoc": "", "comune": "", "prov": "", "titolo": "1", "natura": "2", "uso": "1",
             "inizio": (1, 3, 2004), "fine": None, "foglio": "31", "particella": "1201", "sub": "1",
             "via": "VIA DEI CASTAGNI", "civico": "90", "interno": "", "scala": ""}
        r.update(over)
        return r

    def company(ragsoc, serial, **over):
        r = person("", "", (1, 1, 1970), 0, cf=vat_number(serial), persona="2", ragsoc=ragsoc,
                   comune=TOWN, prov="GE", titolo="3", natura="3", uso="3")
        r.update(over)
        return r

    good = fiscal_code("MARCHESE", "ORAZIO", (12, 4, 1961), 0)
    wrong_letter = good[:15] + chr((ord(good[15]) - 65 + 1) % 26 + 65)
    twice = fiscal_code("PASTENE", "VALERIA", (3, 9, 1972), 1)
    vat = vat_number(6100)
    recs = [
        # the check letter is not the one the first fifteen characters give
        person("MARCHESE", "ORAZIO", (12, 4, 1961), 0, cf=wrong_letter, particella="1202"),
        # the partita IVA's check digit is wrong
        company("LAVANDERIA LA CONCHIGLIA SNC", 0, cf=vat[:10] + str((int(vat[10]) + 3) % 10), particella="1203"),
        # sixteen characters without the fiscal code's shape: a letter O typed for a zero
        person("QUARTINO", "BRUNA", (5, 5, 1950), 1, cf="QRTBRN5OE45M999T", particella="1204"),
        # no start of the occupation
        person("ROCCATAGLIATA", "ELIO", (30, 6, 1944), 0, inizio=None, particella="1205"),
        # a company with no name and no seat: the editor would not save it
        company("", 6200, comune="", prov="", particella="1206"),
        # the same person twice on one property, periods overlapping, the identifiers once with
        # leading zeros
        person("PASTENE", "VALERIA", (3, 9, 1972), 1, cf=twice, inizio=(1, 1, 2001), particella="1207"),
        person("PASTENE", "VALERIA", (3, 9, 1972), 1, cf=twice, inizio=(1, 6, 2009), foglio="031",
               particella="01207", sub="01"),
        # no surname
        person("", "GERVASIO", (9, 11, 1966), 0, cf=fiscal_code("X", "GERVASIO", (9, 11, 1966), 0), particella="1208"),
    ]
    lines = ["T;COMUNE DI %s;RUOLO TARSU;ANNO 2009;INTEGRAZIONI;%s;SUPERFICIE MQ"
             % (TOWN, ";".join(k.upper() for k, _ in DELIMITED))]
    for r in recs:
        values = []
        for key, _ in DELIMITED:
            if key in ("inizio", "fine"):
                values.append(dmy(r[key], "/"))
            elif key == "belfiore":
                values.append(PLACE)
            elif key == "tipo":
                values.append("F")
            else:
                values.append(r[key])
        lines.append("D;" + ";".join(values) + ";80")
    lines.append("F;%d" % len(recs))
    write("tarsu2009_controllo.txt", lines)
    return len(recs)


if __name__ == "__main__":
    print("delimited records:", delimited())
    print("fixed-width records:", fixed())
    print("records with planted problems:", planted())
