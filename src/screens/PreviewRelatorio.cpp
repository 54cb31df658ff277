#include "PreviewRelatorio.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "print/Relatorio.h"
#include "print/RelatorioMensal.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

namespace vardo {

void PreviewDclMensais(Session& session, const std::vector<DeclarationKey>& keys, QWidget* parent) {
    if (keys.empty()) return;
    Database& db = session.db();
    // The report is laid out once; the preview paints it again at each zoom.
    std::optional<Relatorio> relatorio;
    QString why;
    try {
        relatorio = RelatorioDclMensais(db, session.lists(), keys, &why);
    } catch (const DbError& e) {
        session.ui().error(DatabaseErrorText(e, db.params().databaseName));
        return;
    }
    if (!relatorio) {
        session.ui().error(why);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(Relatorio::Layout());
    printer.setDocName(QStringLiteral("Declaração Mensal"));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("Declaração Mensal"));
    QSize size(900, 1000);
    if (const QScreen* screen = parent ? parent->screen() : nullptr)
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    preview.resize(size);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&relatorio](QPrinter* p) { relatorio->desenha(*p); });
    preview.exec();
}

}  // namespace vardo
