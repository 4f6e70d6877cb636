-- The steps that bring RUOLO from schema version 1 to the current version: the one place where
-- they are written. database/build.sh applies the steps up to the version it builds; the program
-- embeds this file and, when it upgrades an older database at login, runs every step in this
-- order and logs each under its caption.
--
-- A step opens with a line "-- step VERSION: CAPTION" and holds one statement, which ends with
-- the ";" that closes its last line. The statement is executed exactly as written, one clause per
-- line, without that ";". Blank lines and comment lines are left out wherever they stand. The
-- highest VERSION is the current schema version.

-- step 2: Aggiornamento tabella RUOLO alla versione 2
ALTER TABLE RUOLO
ADD DOM_INDIRIZZO VARCHAR(100),
ADD DOM_CITTA VARCHAR(4),
ADD DOM_PROV VARCHAR(2),
ADD DOM_NUMCIV VARCHAR(6),
ADD DOM_NUMCIVL VARCHAR(2),
ADD DOM_CAP VARCHAR(5),
ADD DOM_FRAZIONE VARCHAR(30),
ADD DOM_KM VARCHAR(6);

-- step 3: Aggiornamento tabella RUOLO alla versione 3
ALTER TABLE RUOLO
ADD CAT_COD_AMM VARCHAR(4),
ADD TIPO_ASSENZA VARCHAR(1);

-- The indexes of the cadastral lookup. database/sql/01_tables.sql creates them with the tables,
-- so database/build.sh leaves these steps out; a database built before them gains them at login.
-- A step that opens with "-- index: CAPTION" holds one CREATE INDEX of the current version; an
-- index already there counts as applied.

-- index: Indice IDX_IDENTIF_UIU su IDENTIF (ID_UIU)
CREATE INDEX IDX_IDENTIF_UIU ON IDENTIF (ID_UIU);

-- index: Indice IDX_INDIRIZZI_UIU su INDIRIZZI (ID_UIU)
CREATE INDEX IDX_INDIRIZZI_UIU ON INDIRIZZI (ID_UIU);

-- index: Indice IDX_INTESTATI_UIU su INTESTATI (ID_UIU)
CREATE INDEX IDX_INTESTATI_UIU ON INTESTATI (ID_UIU);

-- index: Indice IDX_INTESTATI_UCOGNOME su INTESTATI (UPPER(COGNOME))
CREATE INDEX IDX_INTESTATI_UCOGNOME ON INTESTATI COMPUTED BY (UPPER(COGNOME));

-- index: Indice IDX_INTESTATI_UNOME su INTESTATI (UPPER(NOME))
CREATE INDEX IDX_INTESTATI_UNOME ON INTESTATI COMPUTED BY (UPPER(NOME));

-- index: Indice IDX_INTESTATI_UDENOM su INTESTATI (UPPER(DENOMINAZIONE))
CREATE INDEX IDX_INTESTATI_UDENOM ON INTESTATI COMPUTED BY (UPPER(DENOMINAZIONE));

-- index: Indice IDX_INTESTATI_UCODFISC su INTESTATI (UPPER(COD_FISCALE))
CREATE INDEX IDX_INTESTATI_UCODFISC ON INTESTATI COMPUTED BY (UPPER(COD_FISCALE));

-- index: Indice IDX_INDIRIZZI_UDENOM su INDIRIZZI (UPPER(DENOMINAZIONE))
CREATE INDEX IDX_INDIRIZZI_UDENOM ON INDIRIZZI COMPUTED BY (UPPER(DENOMINAZIONE));

-- index: Indice IDX_INDIRIZZI_UCIVICO1 su INDIRIZZI (UPPER(CIVICO1))
CREATE INDEX IDX_INDIRIZZI_UCIVICO1 ON INDIRIZZI COMPUTED BY (UPPER(CIVICO1));

-- index: Indice IDX_IDENTIF_CHIAVE su IDENTIF (identificativi catastali)
CREATE INDEX IDX_IDENTIF_CHIAVE ON IDENTIF COMPUTED BY (UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(SEZIONE, '')))) || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(FOGLIO, '')))) || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(PARTICELLA, '')))) || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(SUBALTERNO, '')))));

-- index: Indice IDX_RUOLO_CHIAVE su RUOLO (annualità e identificativi catastali)
CREATE INDEX IDX_RUOLO_CHIAVE ON RUOLO COMPUTED BY (ANNUALITA_ID || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(CAT_SEZIONE, '')))) || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(CAT_FOGLIO, '')))) || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(CAT_PARTICELLA, '')))) || '|' || UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(CAT_SUBALTERNO, '')))));

-- index: Indice IDX_RUOLO_ANNO_COGNOME su RUOLO (ANNUALITA_ID, OCC_COGNOME, OCC_RAGSOC)
CREATE INDEX IDX_RUOLO_ANNO_COGNOME ON RUOLO (ANNUALITA_ID, OCC_COGNOME, OCC_RAGSOC);

-- index: Indice IDX_RUOLO_ANNO_COGNOME_D su RUOLO (ANNUALITA_ID, OCC_COGNOME discendente)
CREATE DESCENDING INDEX IDX_RUOLO_ANNO_COGNOME_D ON RUOLO (ANNUALITA_ID, OCC_COGNOME);

-- index: Indice IDX_RUOLO_ANNO_RAGSOC su RUOLO (ANNUALITA_ID, OCC_RAGSOC)
CREATE INDEX IDX_RUOLO_ANNO_RAGSOC ON RUOLO (ANNUALITA_ID, OCC_RAGSOC);

-- index: Indice IDX_RUOLO_UCOGNOME su RUOLO (annualità e cognome)
CREATE INDEX IDX_RUOLO_UCOGNOME ON RUOLO COMPUTED BY (ANNUALITA_ID || '|' || UPPER(OCC_COGNOME));

-- index: Indice IDX_RUOLO_URAGSOC su RUOLO (annualità e ragione sociale)
CREATE INDEX IDX_RUOLO_URAGSOC ON RUOLO COMPUTED BY (ANNUALITA_ID || '|' || UPPER(OCC_RAGSOC));
