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
