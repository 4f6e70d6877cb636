#include "yearcopy.h"

#include "core/progress.h"
#include "data/busycursor.h"
#include "data/tdm.h"

namespace yearcopy {

const char *const CopyStoppedText = "Operazione interrotta dall'Utente: nessun record è stato copiato.";

CopyResult copyYear(Tdm &dm, int fromYear, Progress *progress, QString *error)
{
    Dataset *roll = dm.IBttRUOLO;
    auto undo = [&] {
        if (roll->isEditing())
            roll->cancel();
        try {
            dm.rollback();
            roll->close();
            roll->open();
        } catch (const fb::Error &) {
        }
        if (progress)
            progress->reset();
    };
    try {
        dm.commit();
        auto stmt = dm.newStatement();
        fb::Statement &q = *stmt;
        q.prepare(QStringLiteral("select R.* from RUOLO R join ANNUALITA A on (R.ANNUALITA_ID = A.ANNUALITA_ID) "
                                 "where (A.ANNO = :anno)"));
        q.setParam(QStringLiteral("anno"), fromYear);
        q.execute();
        QStringList columns;
        for (int i = 0; i < q.columnCount(); ++i)
            columns << q.columnName(i).toUpper();
        const QVector<fb::Row> rows = q.fetchAll();
        if (progress)
            progress->setMaximum(int(rows.size()));
        int done = 0;
        for (const fb::Row &row : rows) {
            roll->append();
            for (int i = 0; i < columns.size(); ++i) {
                if (columns[i] == QLatin1String("RUOLO_ID") || columns[i] == QLatin1String("ANNUALITA_ID"))
                    continue;
                if (roll->fieldIndex(columns[i]) >= 0)
                    roll->setValue(columns[i], row[i]);
            }
            roll->post();
            if (progress) {
                progress->setValue(++done);
                if (progress->stopRequested()) {
                    undo();
                    return CopyResult::Stopped;
                }
            }
        }
        roll->close();
        roll->open();
        if (progress)
            progress->reset();
        dm.commit();
        return CopyResult::Copied;
    } catch (const fb::Error &e) {
        if (error)
            *error = e.message();
        undo();
        return CopyResult::Failed;
    }
}

}  // namespace yearcopy
