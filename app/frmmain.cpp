/*
 * Builds the main window: every command is a named QAction reached from the toolbar, the menus or
 * a collapsible navigation pane whose entries trigger the same actions. An action is enabled only
 * once setFunction has given it a handler, or it is a year action, and the administration entries
 * also need an administrator; applyAccess recomputes this and the pane copies it through
 * syncEnabled. exec shows the window maximised and application-modal in its own event loop, which
 * closeEvent ends after the exit question. A queued firstShow makes the working folders, deletes
 * the splash and may offer the update check.
 */
#include "frmmain.h"

#include "admin/dlguserchangepwd.h"
#include "admin/frmadmin.h"

#include "splashform.h"
#include "admin/dlgenti.h"
#include "import/dlgimportaconschema.h"
#include "import/dlgimportcatasto.h"
#include "import/dlgmodimport.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"
#include "data/annuality.h"
#include "data/busycursor.h"
#include "ui/captionbar.h"
#include "ui/statusbar.h"
#include "ui/helpwindow.h"
#include "service/supportmail.h"
#include "service/dlgupdatebox.h"
#include "core/conventions.h"
#include "data/tdm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

const char *const TfrmMain::UpdateQuestion =
    "Si vuole verificare se è disponiblile qualche aggiornamento del Programma ?";
const char *const TfrmMain::ExitQuestion = "Sei sicuro di voler uscire dal programma?";

// ------------------------------------------------------------------ navigation pane

NavigationPane::NavigationPane(QWidget *parent) : QWidget(parent)
{
    // The pane starts 211 pixels wide and addEntry only widens it. The trailing stretch keeps the
    // groups at the top; addGroup inserts each group before it.
    setObjectName(QStringLiteral("navigation"));
    setFixedWidth(211);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    l->addStretch();
}

QListWidget *NavigationPane::addGroup(const QString &title)
{
    auto *l = static_cast<QVBoxLayout *>(layout());
    // The header's object name, "navGroup_" plus the title, is what groupHeader searches for.
    auto *header = new QToolButton(this);
    header->setObjectName(QStringLiteral("navGroup_") + title);
    header->setText(title);
    header->setCheckable(true);
    header->setChecked(true);
    header->setArrowType(Qt::DownArrow);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setProperty("korvalenPanel", true);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("navList_") + title);
    list->setIconSize(QSize(24, 24));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformItemSizes(true);
    // Disabled entries are drawn in the palette's mid colour; syncEnabled is what clears their
    // enabled flag.
    list->setStyleSheet(QStringLiteral("QListWidget::item:disabled { color: palette(mid); }"));
    list->setProperty("korvalenPanel", true);
    connect(header, &QToolButton::toggled, list, [header, list](bool open) {
        list->setVisible(open);
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    // Keyboard and mouse alike: Enter or a click runs the entry.
    auto run = [](QListWidgetItem *item) {
        // Each item carries its QAction in Qt::UserRole; an item without one, or with a disabled
        // action, does nothing.
        auto *a = item ? item->data(Qt::UserRole).value<QAction *>() : nullptr;
        if (a && a->isEnabled())
            a->trigger();
    };
    connect(list, &QListWidget::itemClicked, this, run);
    connect(list, &QListWidget::itemActivated, this, run);
    // The stretch is always last. With one group already in place (header, list, stretch: count
    // 3), at is 2: the new header goes to 2, its list to 3, and the stretch moves to 4.
    const int at = l->count() - 1;   // before the stretch
    l->insertWidget(at, header);
    l->insertWidget(at + 1, list);
    groups_ << list;
    return list;
}

QListWidgetItem *NavigationPane::addEntry(QListWidget *group, const QIcon &icon, const QString &text, QAction *action)
{
    auto *item = new QListWidgetItem(icon, text, group);
    item->setData(Qt::UserRole, QVariant::fromValue(action));
    item->setToolTip(text);
    item->setSizeHint(QSize(0, 28));
    // The list is made tall enough to show every row without scrolling: 28 pixels a row, twice the
    // frame width, plus 4. With no frame, three entries give 28 × 3 + 0 + 4 = 88.
    group->setFixedHeight(28 * group->count() + 2 * group->frameWidth() + 4);
    // 211 pixels, unless an entry needs more with this platform's font: never cut an entry.
    const int needed = group->fontMetrics().horizontalAdvance(text) + group->iconSize().width() + 40 +
                       layout()->contentsMargins().left() + layout()->contentsMargins().right();
    if (needed > width())
        setFixedWidth(needed);
    // Any change to the action, such as its enabled state, resyncs every item of every group.
    connect(action, &QAction::changed, this, &NavigationPane::syncEnabled);
    return item;
}

QListWidgetItem *NavigationPane::entry(const QString &text) const
{
    // Groups are searched in the order they were added, and the first item with exactly this text
    // wins; no match gives nullptr.
    for (QListWidget *g : groups_)
        for (int i = 0; i < g->count(); ++i)
            if (g->item(i)->text() == text)
                return g->item(i);
    return nullptr;
}

QToolButton *NavigationPane::groupHeader(const QString &title) const
{
    return findChild<QToolButton *>(QStringLiteral("navGroup_") + title);
}

void NavigationPane::syncEnabled()
{
    for (QListWidget *g : groups_) {
        for (int i = 0; i < g->count(); ++i) {
            QListWidgetItem *item = g->item(i);
            auto *a = item->data(Qt::UserRole).value<QAction *>();
            const Qt::ItemFlags f = item->flags();
            // Copies each action's enabled state onto its item; an item with no action is
            // disabled.
            item->setFlags(a && a->isEnabled() ? f | Qt::ItemIsEnabled : f & ~Qt::ItemIsEnabled);
        }
    }
}

// ------------------------------------------------------------------ main window

const QList<TfrmMain::Year> &TfrmMain::years()
{
    // Built once, on the first call: the eight years 2008 to 2015, each labelled with the data
    // year before it, for example "Annualità 2010 (dati 2009)".
    static const QList<Year> list = [] {
        QList<Year> y;
        for (int year = 2008; year <= 2015; ++year)
            y << Year{QStringLiteral("Annualità %1 (dati %2)").arg(year).arg(year - 1), year};
        return y;
    }();
    return list;
}

namespace {

QAction *makeAction(QObject *parent, const QIcon &icon, const QString &text, const QString &name)
{
    auto *a = new QAction(icon, text, parent);
    a->setObjectName(name);
    a->setToolTip(text);
    return a;
}

QPixmap welcomePicture()
{
    // A 120-pixel picture on a transparent ground: a green disc 108 pixels across, centred at (60,
    // 60).
    QPixmap pm(120, 120);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0xa5, 0x4f));
    p.drawEllipse(QRectF(6, 6, 108, 108));
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    // three arrows chasing each other: recycling
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(60, 60);
        p.rotate(i * 120);
        // Arc angles are in sixteenths of a degree: each arc starts at 30° and runs 80°, and the
        // two lines after it form the arrowhead at its end. Rotating by 120° per turn spreads the
        // three arrows evenly round the centre.
        p.drawArc(QRectF(-32, -32, 64, 64), 30 * 16, 80 * 16);
        p.drawLine(QPointF(27, -16), QPointF(34, -4));
        p.drawLine(QPointF(27, -16), QPointF(15, -13));
        p.restore();
    }
    return pm;
}

}  // namespace

namespace {

// "Scrivici": the message to support, in the workstation's mail client.
void writeToSupport(Tdm &dm)
{
    bool handed = false;
    {
        BusyCursor hourglass(BusyCursor::Kind::Hourglass);
        const QString product = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        const QString subject = supportmail::subject(dm.GetEnteName());
        const QStringList body = supportmail::bodyLines(product, QString::fromLatin1(TSplashForm::ProgramVersion), dm.GetEnteName());
        // A false answer means the desktop took no mailto link; the warning then gives the support
        // address from the settings.
        handed = dm.desktop()->openUrl(supportmail::mailtoUrl(dm.ini().supportMail, subject, body));
    }
    if (!handed)
        dm.ShowWarning(QStringLiteral("Non è stato possibile aprire il programma di posta elettronica di questa postazione.\r"
                                      "Scrivere all'assistenza all'indirizzo %1").arg(dm.ini().supportMail));
}

// The user manual in its window, one for the main window, opened again where it was.
void openManual(Tdm &dm, QWidget *mainWindow)
{
    const QString dir = dm.programDir() + QStringLiteral("manual");
    // An empty index page means the manual folder has no index: the warning names
    // manual/index.html under the program folder.
    if (THelpWindow::indexPage(dir).isEmpty()) {
        dm.ShowWarning(QStringLiteral("Impossibile aprire il documento %1")
                           .arg(dm.programDir() + QDir::toNativeSeparators(QStringLiteral("manual/index.html"))));
        return;
    }
    // Only a direct child help window is reused, so opening the manual again brings back the same
    // window where it was rather than making another.
    auto *help = mainWindow->findChild<THelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new THelpWindow(dir, mainWindow);
    help->show();
    help->raise();
    help->activateWindow();
}

}  // namespace

TfrmMain::TfrmMain(Tdm *dm, QWidget *parent) : QMainWindow(parent), dm_(dm)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Korvalen"));
    QStyle *st = style();
    auto icon = [st](QStyle::StandardPixmap sp) { return st->standardIcon(sp); };

    // ---- actions
    tbDatiEnte = makeAction(this, icon(QStyle::SP_DirHomeIcon), QStringLiteral("Dati ente"), QStringLiteral("tbDatiEnte"));
    tbAggiornaDati = makeAction(this, icon(QStyle::SP_BrowserReload), QStringLiteral("Aggiorna dati"), QStringLiteral("tbAggiornaDati"));
    tbCambioPassword = makeAction(this, icon(QStyle::SP_DialogResetButton), QStringLiteral("Cambio password"), QStringLiteral("tbCambioPassword"));
    tbGestioneUtenti = makeAction(this, icon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Gestione utenti"), QStringLiteral("tbGestioneUtenti"));
    tbRegistroAccessi = makeAction(this, icon(QStyle::SP_FileDialogContentsView), QStringLiteral("Registro accessi"), QStringLiteral("tbRegistroAccessi"));
    tbScrivici = makeAction(this, icon(QStyle::SP_MessageBoxInformation), QStringLiteral("Scrivici"), QStringLiteral("tbScrivici"));
    tbVerificaVersione = makeAction(this, icon(QStyle::SP_ArrowDown),
                                    QStringLiteral("Verifica disponibilita di una nuova versione del programma tramite internet"),
                                    QStringLiteral("tbVerificaVersione"));
    tbInfo = makeAction(this, icon(QStyle::SP_FileDialogInfoView), QStringLiteral("Info"), QStringLiteral("tbInfo"));
    tbHelp = makeAction(this, icon(QStyle::SP_DialogHelpButton), QStringLiteral("Help"), QStringLiteral("tbHelp"));
    tbFine = makeAction(this, icon(QStyle::SP_DialogCloseButton), QStringLiteral("Fine"), QStringLiteral("tbFine"));

    mDatiEnte = makeAction(this, icon(QStyle::SP_DirHomeIcon), QStringLiteral("Dati Ente"), QStringLiteral("mDatiEnte"));
    mFineProgramma = makeAction(this, icon(QStyle::SP_DialogCloseButton), QStringLiteral("Fine programma"), QStringLiteral("mFineProgramma"));
    mCambioPassword = makeAction(this, icon(QStyle::SP_DialogResetButton), QStringLiteral("Cambio password"), QStringLiteral("mCambioPassword"));
    mGestioneUtenti = makeAction(this, icon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Gestione utenti"), QStringLiteral("mGestioneUtenti"));
    mRegistroAccessi = makeAction(this, icon(QStyle::SP_FileDialogContentsView), QStringLiteral("Registro accessi"), QStringLiteral("mRegistroAccessi"));
    mSalvataggi = makeAction(this, icon(QStyle::SP_DialogSaveButton), QStringLiteral("Salvataggi archivi"), QStringLiteral("mSalvataggi"));
    mRipristino = makeAction(this, icon(QStyle::SP_DialogOpenButton), QStringLiteral("Ripristino archivi"), QStringLiteral("mRipristino"));
    mInformazioni = makeAction(this, icon(QStyle::SP_FileDialogInfoView), QStringLiteral("Informazioni su..."), QStringLiteral("mInformazioni"));
    mManuale = makeAction(this, icon(QStyle::SP_DialogHelpButton), QStringLiteral("Manuale d'uso"), QStringLiteral("mManuale"));
    mNormativa = makeAction(this, icon(QStyle::SP_FileIcon), QStringLiteral("Normativa"), QStringLiteral("mNormativa"));
    mScrivici = makeAction(this, icon(QStyle::SP_MessageBoxInformation), QStringLiteral("Scrivici..."), QStringLiteral("mScrivici"));
    mVerificaVersione = makeAction(this, icon(QStyle::SP_ArrowDown), QStringLiteral("Verifica disponibilità nuova versione"),
                                   QStringLiteral("mVerificaVersione"));

    nDatiEnte = makeAction(this, icon(QStyle::SP_DirHomeIcon), QStringLiteral("Dati dell'Ente"), QStringLiteral("nDatiEnte"));
    nFineLavoro = makeAction(this, icon(QStyle::SP_DialogCloseButton), QStringLiteral("Fine lavoro"), QStringLiteral("nFineLavoro"));
    nSchemi = makeAction(this, icon(QStyle::SP_FileDialogListView), QStringLiteral("Definizione schemi di importazione"), QStringLiteral("nSchemi"));
    nImportaSchema = makeAction(this, icon(QStyle::SP_ArrowRight), QStringLiteral("Importazione da schema"), QStringLiteral("nImportaSchema"));
    nImportaCatasto = makeAction(this, icon(QStyle::SP_DriveHDIcon), QStringLiteral("Importazione archivio catasto"), QStringLiteral("nImportaCatasto"));
    for (const Year &y : years()) {
        QAction *a = makeAction(this, icon(QStyle::SP_DirIcon), y.caption, QStringLiteral("nAnno%1").arg(y.year));
        const int year = y.year;
        // Each year action passes its own year, captured by value, to openYear; its object name is
        // "nAnno" followed by the year.
        connect(a, &QAction::triggered, this, [this, year] { openYear(year); });
        nYears << a;
    }
    // These actions also need IsAdministrator in applyAccess, on top of having a handler.
    adminOnly_ = {tbGestioneUtenti, tbRegistroAccessi, mGestioneUtenti, mRegistroAccessi, mSalvataggi, mRipristino};

    // ---- what is wired here; the rest comes with its function
    setFunction(tbAggiornaDati, [this] {
        try {
            // A Firebird error from the refresh is shown in a box and the window stays open.
            dm_->RefreshAll();
        } catch (const fb::Error &e) {
            dm_->platformBox(QStringLiteral("Korvalen"), e.message(), PromptMessage::Icon::Error);
        }
    });
    for (QAction *a : {tbInfo, mInformazioni})
        setFunction(a, [this] { about(); });
    setFunction(mNormativa, [this] { normativa(); });
    // the update check; the weekly offer at start opens the same dialog
    runUpdateCheck = [this] { runUpdateBox(*dm_, this); };
    for (QAction *a : {tbVerificaVersione, mVerificaVersione})
        setFunction(a, [this] {
            if (runUpdateCheck)
                runUpdateCheck();
        });
    for (QAction *a : {tbScrivici, mScrivici})
        setFunction(a, [this] {
            try {
                writeToSupport(*dm_);
            } catch (const fb::Error &e) {
                dm_->platformBox(QStringLiteral("Korvalen"), e.message(), PromptMessage::Icon::Error);
            }
        });
    for (QAction *a : {tbHelp, mManuale})
        setFunction(a, [this] { openManual(*dm_, this); });
    tbHelp->setShortcut(QKeySequence::HelpContents);   // F1, anywhere in the window
    for (QAction *a : {tbFine, mFineProgramma, nFineLavoro})
        setFunction(a, [this] { close(); });
    // The year actions were connected directly above, not through setFunction, so they are added
    // to landed_ here; otherwise applyAccess would leave them disabled.
    for (QAction *a : std::as_const(nYears))
        landed_ << a;
    for (QAction *a : {tbCambioPassword, mCambioPassword})
        setFunction(a, [this] {
            runChangePassword(*dm_, this);
            // The status bar is filled again from the settings after the password dialog.
            FillStatusBar(statusBar(), dm_->ini());
        });
    // the control panel, each entry on its page
    const QList<QPair<QAction *, TfrmAdmin::Page>> adminPages = {
        {tbGestioneUtenti, TfrmAdmin::Page::Users}, {mGestioneUtenti, TfrmAdmin::Page::Users},
        {mSalvataggi, TfrmAdmin::Page::Backup},     {mRipristino, TfrmAdmin::Page::Restore},
        {tbRegistroAccessi, TfrmAdmin::Page::Register}, {mRegistroAccessi, TfrmAdmin::Page::Register}};
    for (const auto &entry : adminPages) {
        const TfrmAdmin::Page page = entry.second;
        // page is captured by value, so each entry opens the control panel on its own page.
        setFunction(entry.first, [this, page] {
            openAdmin(*dm_, page, this);
            FillStatusBar(statusBar(), dm_->ini());
        });
    }
    setFunction(nSchemi, [this] { openSchemaEditor(*dm_, this); });
    setFunction(nImportaSchema, [this] { openImportDialog(*dm_, this); });
    setFunction(nImportaCatasto, [this] {
        // the cadastral datasets around the dialog, as the data module's archive import has them
        try {
            // A failure to open also closes the cadastral datasets, so none is left half open; the
            // import dialog runs only after a successful open and they are closed after it
            // returns.
            dm_->OpenCadastre();
        } catch (const fb::Error &e) {
            dm_->CloseCadastre();
            dm_->ShowWarning(e.message());
            return;
        }
        openCadastreImport(*dm_, this);
        dm_->CloseCadastre();
    });

    // ---- toolbar
    QToolBar *tb = addToolBar(QStringLiteral("Strumenti"));
    tb->setObjectName(QStringLiteral("toolBar"));
    tb->setMovable(false);
    tb->setIconSize(QSize(24, 24));
    // "Dati ente" stays disabled on the toolbar and in both other places until setDialogs gives it
    // a handler.
    tb->addActions({tbDatiEnte, tbAggiornaDati, tbCambioPassword, tbGestioneUtenti, tbRegistroAccessi});
    tb->addSeparator();
    tb->addActions({tbScrivici, tbVerificaVersione, tbInfo, tbHelp});
    tb->addSeparator();
    tb->addAction(tbFine);

    // ---- main menu
    QMenu *gestione = menuBar()->addMenu(QStringLiteral("&Gestione"));
    gestione->addAction(mDatiEnte);
    gestione->addSeparator();
    gestione->addAction(mFineProgramma);
    QMenu *utilita = menuBar()->addMenu(QStringLiteral("&Utilità"));
    utilita->addActions({mCambioPassword, mGestioneUtenti, mRegistroAccessi});
    utilita->addSeparator();
    utilita->addActions({mSalvataggi, mRipristino});
    QMenu *help = menuBar()->addMenu(QStringLiteral("?"));
    help->addActions({mInformazioni, mManuale, mNormativa});
    help->addSeparator();
    help->addAction(mScrivici);
    help->addSeparator();
    help->addAction(mVerificaVersione);

    // ---- navigation pane and welcome panel
    auto *central = new QWidget(this);
    auto *h = new QHBoxLayout(central);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    navigation = new NavigationPane(central);
    // The pane holds three groups: configuration, the year rolls, and import, each entry pointing
    // at the same action the toolbar or menus use.
    QListWidget *config = navigation->addGroup(QStringLiteral("Configurazione"));
    navigation->addEntry(config, nDatiEnte->icon(), nDatiEnte->text(), nDatiEnte);
    navigation->addEntry(config, nFineLavoro->icon(), nFineLavoro->text(), nFineLavoro);
    QListWidget *data = navigation->addGroup(QStringLiteral("Dati"));
    for (QAction *a : std::as_const(nYears))
        navigation->addEntry(data, a->icon(), a->text(), a);
    QListWidget *imp = navigation->addGroup(QStringLiteral("Importazione"));
    for (QAction *a : {nSchemi, nImportaSchema, nImportaCatasto})
        navigation->addEntry(imp, a->icon(), a->text(), a);
    h->addWidget(navigation);
    h->addWidget(welcomePanel(), 1);
    setCentralWidget(central);

    InitStatusBar(statusBar());
    // Every named action without a handler is left disabled here.
    applyAccess();
}

QWidget *TfrmMain::welcomePanel()
{
    // The welcome panel is the central area to the right of the navigation pane; it carries the
    // picture, the description and the import notice.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("welcomePanel"));
    panel->setProperty("korvalenPanel", true);
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(40, 40, 40, 40);
    auto *row = new QHBoxLayout;
    auto *pic = new QLabel(panel);
    pic->setPixmap(welcomePicture());
    pic->setAlignment(Qt::AlignTop);
    row->addWidget(pic);
    row->addSpacing(24);
    auto *text = new QLabel(panel);
    text->setObjectName(QStringLiteral("welcomeText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setText(QStringLiteral(
        "<div style=\"white-space: pre-wrap\"><span style=\"font-size:14pt; font-weight:bold\">Korvalen</span><br>"
        "<span style=\"font-size:10pt\">Comunicazione, per via telematica, all'Agenzia delle entrate, dei dati "
        "acquisiti nell'attività di gestione da parte dei soggetti che gestiscono, anche in concessione, il servizio "
        "di smaltimento dei rifiuti urbani.<br><br><b>Adempimento. </b>Provvedimento del Direttore  dell'Agenzia "
        "delle Entrate n. 194022 del  14 dicembre 2007.</span></div>"));
    row->addWidget(text, 1);
    outer->addLayout(row);
    outer->addSpacing(24);
    auto *notice = new QLabel(panel);
    notice->setObjectName(QStringLiteral("importNotice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #e07000; font-weight: bold;"));
    notice->setText(QStringLiteral(
        "Per problemi con l'importazione dei dati rivolgersi al responsabile dei sistemi informativi del Comune, "
        "indicando il file da importare e lo schema di importazione usato; se il problema resta, inviare una "
        "segnalazione all'assistenza con la funzione \"Scrivici\" del menu \"?\"."));
    outer->addWidget(notice);
    outer->addStretch();
    return panel;
}

void TfrmMain::setSplash(TSplashForm *splash) { splash_ = splash; }

void TfrmMain::setDialogs(TdlgEnti *enti, TdlgSelLocalita *picker)
{
    // picker_ is kept for the roll editor that workspace builds.
    picker_ = picker;
    for (QAction *a : {tbDatiEnte, mDatiEnte, nDatiEnte}) {
        setFunction(a, [this, enti] {
            // The enti dialog runs modally and its result goes to EditInDialog on IBttEnti; the
            // status bar is then filled again, as the entity's data may have changed.
            dm_->EditInDialog(dm_->IBttEnti, runModal(enti));
            FillStatusBar(statusBar(), dm_->ini());
        });
    }
}

void TfrmMain::setFunction(QAction *action, std::function<void()> run)
{
    // Disconnecting this window's earlier handler makes a second setFunction on the same action
    // replace it rather than add to it.
    disconnect(action, &QAction::triggered, this, nullptr);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    if (!landed_.contains(action))
        landed_ << action;
    // Every call re-applies access, so an action becomes enabled as soon as it has a handler.
    applyAccess();
}

void TfrmMain::applyAccess()
{
    // Read on each call, so applyAccess reflects the user logged in at that moment.
    const bool admin = dm_->IsAdministrator();
    for (QAction *a : findChildren<QAction *>()) {
        // Actions without an object name, such as those the toolbar or menus create for
        // themselves, are left as they are.
        if (a->objectName().isEmpty())
            continue;
        const bool landed = landed_.contains(a);
        a->setEnabled(landed && (!adminOnly_.contains(a) || admin));
    }
    // The pane is synced only once it has been created.
    if (navigation)
        navigation->syncEnabled();
}

void TfrmMain::exec()
{
    FillStatusBar(statusBar(), dm_->ini());
    // Application-modal and in its own event loop, so exec returns only when closeEvent quits the
    // loop; loop_ is cleared afterwards so a later close touches no ended loop.
    setWindowModality(Qt::ApplicationModal);
    showMaximised(this);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void TfrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // shownOnce_ keeps firstShow to the first showing, even if the window is shown again.
    if (!shownOnce_) {
        shownOnce_ = true;
        // after the window has painted, so that the questions come over it
        QTimer::singleShot(0, this, &TfrmMain::firstShow);
    }
}

void TfrmMain::makeFolder(const QString &name)
{
    const QString path = dm_->programDir() + name;
    // Each folder is made under the program folder only when missing; mkdir makes one level, so
    // the program folder itself must exist. A failure is reported and start-up goes on.
    if (!QDir(path).exists() && !QDir().mkdir(path))
        dm_->platformBox(QStringLiteral("Korvalen"), QStringLiteral("Errore durante la creazione della directory ") + path,
                         PromptMessage::Icon::None);
}

void TfrmMain::firstShow()
{
    makeFolder(QStringLiteral("DocumentiRepository"));
    makeFolder(QStringLiteral("DaInviare"));
    applyAccess();
    InitStatusBar(statusBar());
    FillStatusBar(statusBar(), dm_->ini());
    // The splash is deleted once the main window is on screen; without one this step is skipped.
    if (splash_)
        delete splash_.data();
    offerUpdate();
}

void TfrmMain::offerUpdate()
{
    // Day numbers are compared: last check on day N and today N + 7 gives 7, so the question is
    // asked; N + 6 does not. lastUpdateCheck becomes today whatever the answer, and also when
    // nothing was asked.
    const int today = conventions::dayNumber(QDate::currentDate());
    if (today - dm_->ini().lastUpdateCheck >= 7) {
        if (dm_->platformBox(QStringLiteral("Verifica aggiornamenti"), QString::fromUtf8(UpdateQuestion),
                             PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo) == Prompter::Answer::Yes &&
            runUpdateCheck)
            runUpdateCheck();
    }
    dm_->ini().lastUpdateCheck = today;
}

void TfrmMain::openYear(int year)
{
    try {
        // The roll for the year is prepared first; then the showWorkspace hook runs if set, or
        // else the built-in workspace, and the roll dataset is closed once it returns. A Firebird
        // error from any step is shown in a box.
        openYearRoll(*dm_, year);
        if (showWorkspace)
            showWorkspace(year);
        else
            workspace(year);
        dm_->IBttRUOLO->close();
    } catch (const fb::Error &e) {
        dm_->platformBox(QStringLiteral("Korvalen"), e.message(), PromptMessage::Icon::Error);
    }
}

void TfrmMain::workspace(int year)
{
    // The roll editor is built first and handed to the year workspace; both live until execModal
    // returns.
    TdlgRuolo editor(dm_, picker_, this);
    TdlgAnnualita ws(dm_, &editor, year, this);
    execModal(&ws, this);
}

void TfrmMain::about()
{
    // The splash form serves as the about box, modal, frameless, with its close button shown and
    // the program version on it.
    auto *box = new TSplashForm(this);
    box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    box->version->setText(QStringLiteral("Versione %1").arg(QLatin1String(TSplashForm::ProgramVersion)));
    box->bClose->setVisible(true);
    box->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(box->bClose, &QPushButton::clicked, &loop, &QEventLoop::quit);
    // Enter and Esc close it too, like any message
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, box), &QShortcut::activated, &loop, &QEventLoop::quit);
    box->show();
    box->bClose->setFocus();
    loop.exec();
    delete box;
}

void TfrmMain::normativa()
{
    const QString path = dm_->programDir() + QDir::toNativeSeparators(QStringLiteral("normativa/Provvedimento_rifiuti_11122007.pdf"));
    // A missing file and a file the desktop will not open give the same warning with the full
    // path.
    if (!QFile::exists(path) || !dm_->desktop()->openDocument(path))
        dm_->ShowWarning(QStringLiteral("Impossibile aprire il documento %1").arg(path));
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // While an update is downloading the window closes with no question; otherwise any answer but
    // Yes ignores the close and the window stays.
    if (!conventions::updateDownloading &&
        dm_->platformBox(QStringLiteral("Avviso"), QString::fromUtf8(ExitQuestion), PromptMessage::Icon::Information,
                         PromptMessage::Buttons::YesNo) != Prompter::Answer::Yes) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
    // Ends the loop that exec is waiting in, so exec returns to its caller.
    if (loop_)
        loop_->quit();
}
