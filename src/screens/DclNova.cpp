/*
 * Asks for a new declaration's competence, bookkeeping type, rectifying flag and no-movement flag,
 * and leaves the checks and the creation to IncluiNovaDeclaracao. The constructor takes the
 * offered years, month, year and types from IniciaNovaDeclaracao. competenceChanged and
 * rectifyingToggled keep the type group and the two check boxes in line with what the chosen
 * competence allows. include sends the request and closes the dialog only when the declaration was
 * written, and RunDclNova opens the dialog only for a declarant with some enabled type.
 */
#include "DclNova.h"

#include "Interaction.h"
#include "db/Database.h"
#include "model/Bookkeeping.h"
#include "rules/Competencia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vardo {

TfmDclNova::TfmDclNova(Database& db, Interaction& ui, int inscMun, QWidget* parent)
    : QDialog(parent), m_db(db), m_ui(ui), m_inscMun(inscMun) {
    setObjectName(QStringLiteral("TfmDclNova"));
    setWindowTitle(QStringLiteral("VARDO - Nova Declaração"));
    // The start values set the year range, the preselected month and year, and the type buttons.
    // Each combo item carries its number as data, and the slots read that data rather than the
    // text.
    const InicioNovaDeclaracao inicio = IniciaNovaDeclaracao(db, inscMun);

    auto* layout = new QVBoxLayout(this);
    auto* competence = new QHBoxLayout;
    cbMes = new QComboBox(this);
    cbMes->setObjectName(QStringLiteral("cbMes"));
    for (int m = 1; m <= 12; ++m) cbMes->addItem(NomeMes(m), m);
    cbAno = new QComboBox(this);
    cbAno->setObjectName(QStringLiteral("cbAno"));
    for (int y = inicio.primeiroAno; y <= inicio.ultimoAno; ++y)
        cbAno->addItem(QString::number(y), y);
    // Always a competence the rules take: with no month chosen the dialog
    // would ask for month 00.
    cbMes->setCurrentIndex(cbMes->findData(inicio.mes));
    cbAno->setCurrentIndex(cbAno->findData(inicio.ano));
    competence->addWidget(new QLabel(QStringLiteral("Competência:"), this));
    competence->addWidget(cbMes);
    competence->addWidget(cbAno);
    competence->addStretch();
    layout->addLayout(competence);

    rgTipoEsc = new QGroupBox(QStringLiteral(" Tipo de Escrituração "), this);
    rgTipoEsc->setObjectName(QStringLiteral("rgTipoEsc"));
    auto* types = new QVBoxLayout(rgTipoEsc);
    for (int t : inicio.tipos) {
        auto* r = new QRadioButton(QString::fromUtf8(Escrit(t).description), rgTipoEsc);
        r->setObjectName(QStringLiteral("rbTipo%1").arg(t));
        r->setProperty("tipoEsc", t);
        types->addWidget(r);
        m_types.push_back(r);
    }
    // One type is checked whenever any exists, so include still finds a type while the group is
    // disabled; a disabled radio button keeps its checked state.
    if (!m_types.empty()) m_types.front()->setChecked(true);
    layout->addWidget(rgTipoEsc);

    chkRetificadora = new QCheckBox(QStringLiteral("Retificadora"), this);
    chkRetificadora->setObjectName(QStringLiteral("chkRetificadora"));
    chkSemMovimento = new QCheckBox(QStringLiteral("Declaração sem movimento"), this);
    chkSemMovimento->setObjectName(QStringLiteral("chkSemMovimento"));
    layout->addWidget(chkRetificadora);
    layout->addWidget(chkSemMovimento);

    auto* buttons = new QHBoxLayout;
    auto* incluir = new QPushButton(QStringLiteral("&Incluir"), this);
    incluir->setObjectName(QStringLiteral("bbIncluir"));
    incluir->setDefault(true);
    auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addStretch();
    buttons->addWidget(incluir);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);

    connect(cbMes, &QComboBox::currentIndexChanged, this, &TfmDclNova::competenceChanged);
    connect(cbAno, &QComboBox::currentIndexChanged, this, &TfmDclNova::competenceChanged);
    connect(chkRetificadora, &QCheckBox::toggled, this, &TfmDclNova::rectifyingToggled);
    connect(incluir, &QPushButton::clicked, this, &TfmDclNova::include);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once after the connections, so the initial competence sets the enabled states before
    // the dialog shows.
    competenceChanged();
}

// Only a competence that already has bookkeepings can be rectified or get one
// more type; a new one opens every enabled type.
void TfmDclNova::competenceChanged() {
    const int ano = cbAno->currentData().toInt();
    const int mes = cbMes->currentData().toInt();
    // Year and month are joined as year times 100 plus month, so month 7 follows month 6 of the
    // same year. With no year item, currentData gives 0 and the competence counts as having no
    // bookkeeping.
    const bool existing = ano > 0 && CompetenciaTemEscrituracao(m_db, m_inscMun, ano * 100 + mes);
    if (!existing) chkRetificadora->setChecked(false);
    chkRetificadora->setEnabled(existing);
    // While rectifying, the type buttons stay out of reach even for a competence that has
    // bookkeepings.
    rgTipoEsc->setEnabled(existing && !chkRetificadora->isChecked());
}

void TfmDclNova::rectifyingToggled(bool on) {
    // A rectifying declaration is never without movement: the box is cleared and locked until
    // rectifying is unticked.
    if (on) chkSemMovimento->setChecked(false);
    chkSemMovimento->setEnabled(!on);
    competenceChanged();
}

void TfmDclNova::include() {
    PedidoNovaDeclaracao p;
    p.inscMun = m_inscMun;
    p.ano = cbAno->currentData().toInt();
    p.mes = cbMes->currentData().toInt();
    // With no type checked, p.tipoEsc keeps the value PedidoNovaDeclaracao starts with.
    for (QRadioButton* r : m_types)
        if (r->isChecked()) p.tipoEsc = r->property("tipoEsc").toInt();
    p.retificadora = chkRetificadora->isChecked();
    p.semMovimento = chkSemMovimento->isChecked();
    // The core may warn or ask through m_ui; only an Incluida result is kept and accepts the
    // dialog.
    const NovaDeclaracao n = IncluiNovaDeclaracao(m_db, m_ui, p);
    if (n.resultado != NovaDeclaracao::Resultado::Incluida) return;  // the dialog stays open
    m_created = n;
    accept();
}

std::optional<NovaDeclaracao> RunDclNova(Database& db, Interaction& ui, int inscMun,
                                         QWidget* parent) {
    // Checked before the dialog is built, so a declarant without types never sees an empty type
    // group.
    if (TiposHabilitados(db, inscMun).empty()) {
        ui.warn(QString::fromUtf8(kSemTiposHabilitados));
        return std::nullopt;
    }
    TfmDclNova dialog(db, ui, inscMun, parent);
    // Cancel or closing the window gives nothing; created() is read only after accept, when
    // include has set it.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.created();
}

}  // namespace vardo
