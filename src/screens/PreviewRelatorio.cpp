/*
 * Builds a report and opens it in a Qt print preview, from which the user prints. Each public
 * entry returns at once on an empty key list. Otherwise it hands Preview a lambda that calls the
 * matching report builder with the session's database, and with its lists for the declaration
 * reports. Preview reports a DbError from the builder with the database name. When the builder
 * returns no report, Preview shows the reason the builder wrote into why.
 */
#include "PreviewRelatorio.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "print/Relatorio.h"
#include "print/RelatorioDeclaracaoAnual.h"
#include "print/RelatorioMensal.h"
#include "print/RelatorioRecibo.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace vardo {

namespace {

using Monta = std::function<std::optional<Relatorio>(QString* why)>;

// monta returns the laid-out report, or nullopt after writing the reason into its QString
// argument.
void Preview(Session& session, const QString& titulo, const Monta& monta, QWidget* parent) {
    Database& db = session.db();
    // The report is laid out once; the preview paints it again at each zoom.
    std::optional<Relatorio> relatorio;
    QString why;
    try {
        relatorio = monta(&why);
    } catch (const DbError& e) {
        session.ui().error(DatabaseErrorText(e, db.params().databaseName));
        return;
    }
    if (!relatorio) {
        session.ui().error(why);
        return;
    }
    // The printer takes the report's own page layout, and titulo serves as both the document name
    // and the dialog title.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(Relatorio::Layout());
    printer.setDocName(titulo);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(titulo);
    // Example: the default size is 900x1000. On a screen with 1280x720 available, 90% is 1152x648,
    // so boundedTo gives 900x648.
    QSize size(900, 1000);
    if (const QScreen* screen = parent ? parent->screen() : nullptr)
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    preview.resize(size);
    // relatorio is captured by reference, and exec() below blocks until the dialog closes, so it
    // is still in scope at every repaint.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&relatorio](QPrinter* p) { relatorio->desenha(*p); });
    preview.exec();
}

}  // namespace

void PreviewDclMensais(Session& session, const std::vector<DeclarationKey>& keys, QWidget* parent) {
    // An empty key list opens no dialog and shows no message.
    if (keys.empty()) return;
    Preview(
        session, QStringLiteral("Declaração Mensal"),
        [&](QString* why) { return RelatorioDclMensais(session.db(), session.lists(), keys, why); },
        parent);
}

void PreviewRecibos(Session& session, const std::vector<ChaveRecibo>& chaves, QWidget* parent) {
    if (chaves.empty()) return;
    Preview(
        session, QStringLiteral("Recibo de Entrega"),
        [&](QString* why) { return RelatorioRecibos(session.db(), chaves, why); }, parent);
}

void PreviewDclAnuais(Session& session, const std::vector<DeclaracaoAnualKey>& chaves,
                      QWidget* parent) {
    if (chaves.empty()) return;
    Preview(
        session, QStringLiteral("Declaração Fiscal Anual"),
        [&](QString* why) {
            return RelatorioDclAnuais(session.db(), session.lists(), chaves, why);
        },
        parent);
}

}  // namespace vardo
