-- Schema version 3: administrative municipality and absent cadastral identifiers.
ALTER TABLE RUOLO
ADD CAT_COD_AMM VARCHAR(4),
ADD TIPO_ASSENZA VARCHAR(1);
COMMIT;
