/*
 * Offers the types a bookkeeping's escrituração may change to and carries out the change the user
 * picks. RunAlteraTpEscrit asks DestinosAlteracao for the destinations first, so a database error
 * or an empty list ends with 0 before any dialog is built. The dialog shows one radio button per
 * destination, each holding its type number in a "tipoEsc" property. confirm hands the checked
 * type to AlteraTipoEscrituracao, and only an Alterada result records the type and accepts, which
 * is what lets RunAlteraTpEscrit return destino().
 */
#include "AlteraTpEscrit.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "db/Database.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vardo {

TfmAlteraTpEscrit::TfmAlteraTpEscrit(Database& db, Interaction& ui, const OrigemAlteracao& origem,
                                     const std::vector<DestinoAlteracao>& destinos, QWidget* parent)
    : QDialog(parent), m_db(db), m_ui(ui), m_origem(origem) {
    setObjectName(QStringLiteral("TfmAlteraTpEscrit"));
    setWindowTitle(QString::fromUtf8("Altera Tipo de Escrituração"));
    auto* layout = new QVBoxLayout(this);

    auto* de = new QLabel(QString::fromUtf8("Alterar o tipo de escrituração de"), this);
    de->setObjectName(QStringLiteral("laAlterarDe"));
    auto* origemLabel = new QLabel(RotuloTipoAlteracao(origem.tipoEsc), this);
    origemLabel->setObjectName(QStringLiteral("laTipoOrigem"));
    QFont bold = origemLabel->font();
    bold.setBold(true);
    origemLabel->setFont(bold);
    layout->addWidget(de);
    layout->addWidget(origemLabel);

    rgTipoEsc = new QGroupBox(QStringLiteral("Para:"), this);
    rgTipoEsc->setObjectName(QStringLiteral("rgTipoEsc"));
    auto* types = new QVBoxLayout(rgTipoEsc);
    for (const DestinoAlteracao& d : destinos) {
        auto* r = new QRadioButton(RotuloTipoAlteracao(d.tipoEsc), rgTipoEsc);
        // A destination of type 3 becomes "rbTipo3"; the property is what confirm reads back, so
        // the buttons need not stay in step with the destinos vector.
        r->setObjectName(QStringLiteral("rbTipo%1").arg(d.tipoEsc));
        r->setProperty("tipoEsc", d.tipoEsc);
        // A destination that is not enabled is still listed, greyed out, so the user can see it
        // and the hint below says how to enable it.
        r->setEnabled(d.habilitado);
        types->addWidget(r);
        m_types.push_back(r);
    }
    layout->addWidget(rgTipoEsc);

    auto* hint1 = new QLabel(
        QString::fromUtf8("Se o tipo de escrituração necessário não estiver disponível, vá em "),
        this);
    hint1->setObjectName(QStringLiteral("laDica1"));
    auto* hint2 = new QLabel(
        QString::fromUtf8("Declarante / Editar Cadastro e marque o tipo de escrituração desejado."),
        this);
    hint2->setObjectName(QStringLiteral("laDica2"));
    layout->addWidget(hint1);
    layout->addWidget(hint2);

    auto* buttons = new QHBoxLayout;
    auto* confirmar = new QPushButton(QStringLiteral("&Confirmar"), this);
    confirmar->setObjectName(QStringLiteral("bbConfirmar"));
    confirmar->setDefault(true);
    auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addStretch();
    buttons->addWidget(confirmar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);

    connect(confirmar, &QPushButton::clicked, this, &TfmAlteraTpEscrit::confirm);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmAlteraTpEscrit::confirm() {
    int destino = 0;
    // The buttons share rgTipoEsc as parent, and Qt keeps radio buttons with one parent exclusive,
    // so at most one is checked; 0 left here means none was.
    for (QRadioButton* r : m_types)
        if (r->isChecked()) destino = r->property("tipoEsc").toInt();
    if (destino == 0) {
        m_ui.warn(QString::fromUtf8(kSelecioneDestinoMessage));
        return;
    }
    // A No to the warnings or a failed conversion leaves the dialog open:
    // the user may choose another type or cancel.
    if (AlteraTipoEscrituracao(m_db, m_ui, m_origem, destino) != ResultadoAlteracao::Alterada)
        return;
    // Recorded only after the conversion succeeded, so a cancelled dialog reports 0 through
    // destino().
    m_destino = destino;
    accept();
}

int RunAlteraTpEscrit(Database& db, Interaction& ui, const OrigemAlteracao& origem,
                      QWidget* parent) {
    std::vector<DestinoAlteracao> destinos;
    try {
        destinos = DestinosAlteracao(db, origem);
    } catch (const DbError& e) {
        ui.error(DatabaseErrorText(e, db.params().databaseName));
        return 0;
    }
    if (destinos.empty()) {
        ui.warn(QString::fromUtf8(kNadaAOferecerMessage));
        return 0;
    }
    TfmAlteraTpEscrit dialog(db, ui, origem, destinos, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.destino() : 0;
}

}  // namespace vardo
