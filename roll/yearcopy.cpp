#include "yearcopy.h"

#include "core/progress.h"
#include "data/bulkinsert.h"
#include "data/tdm.h"

namespace yearcopy {

const char *const CopyStoppedText = "Operazione interrotta dall'Utente: nessun record è stato copiato.";

namespace {
const char *const SourceCondition = "from RUOLO R join ANNUALITA A on (R.ANNUALITA_ID = A.ANNUALITA_ID) where (A.ANNO = :ANNO)";
}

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
        if (roll->isEditing())
            roll->post();   // a row being typed goes in first, inside the copy's unit of work
        // The copies belong to the year whose rows the roll shows.
        const QVariant year = dm.IBttANNUALITA->value(QStringLiteral("ANNUALITA_ID"));
        const Tdm::Params source{{QStringLiteral("ANNO"), fromYear}};
        const int total = dm.readValue(QStringLiteral("select count(*) ") + QLatin1String(SourceCondition), source).toInt();
        auto q = dm.newStatement();
        q->prepare(QStringLiteral("select R.* ") + QLatin1String(SourceCondition));
        q->setParam(QStringLiteral("ANNO"), fromYear);
        q->execute();

        // Every column of the record but its key, which the writer draws from the generator;
        // the year's key is the current year's.
        QStringList columns;
        QVector<int> from;
        int yearColumn = -1;
        for (int i = 0; i < q->columnCount(); ++i) {
            const QString name = q->columnName(i).toUpper();
            if (name == QLatin1String("RUOLO_ID"))
                continue;
            if (name == QLatin1String("ANNUALITA_ID"))
                yearColumn = int(columns.size());
            columns << name;
            from << i;
        }
        auto writer = dm.bulkInsert(QStringLiteral("RUOLO"), columns);
        if (progress)
            progress->setMaximum(total);
        fb::Row values(columns.size());
        int done = 0;
        // No more than were counted: the rows the bar announced, whatever arrives meanwhile.
        while (done < total && q->fetch()) {
            for (int j = 0; j < columns.size(); ++j)
                values[j] = j == yearColumn ? year : q->value(from[j]);
            writer->add(values);
            ++done;
            if (progress) {
                progress->setValue(done);
                if (progress->stopRequested()) {
                    q->close();
                    undo();
                    return CopyResult::Stopped;
                }
            }
        }
        q->close();
        writer->flush();
        // The list learns of the new rows once, here.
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
