/*
 * Checks the rows of a construction work's deduction screens and of its screen of services taxed
 * in another municipality. CCivDedRules holds the delete guard and the supplier CNPJ test that the
 * materials and subcontracting screens share. CCivDedMatRules copies the total into the deductible
 * part as it is typed and sums an invoice across rows. CCivDedServRules loads the allowed rates
 * when the screen opens, fills defaults on new rows, and recomputes the retention when the value
 * or the rate changes and again before posting. CCivSrvOutMunRules clears cancelled documents, or
 * checks the taker, and then checks the document and its repetition. Each Rejeitar stops the post,
 * so later checks may rely on the earlier ones having passed.
 */
#include "CCivDedRules.h"

#include "Interaction.h"
#include "model/Declaration.h"
#include "model/Reopen.h"
#include "rules/CCivObraRules.h"
#include "rules/CadContribRules.h"
#include "rules/Competencia.h"
#include "rules/DocumentosFiscais.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>

#include <cmath>

namespace vardo {

namespace {

const QString kValTot = QStringLiteral("svtValTot");
const QString kValDed = QStringLiteral("svtValDed");
const QString kAliqST = QStringLiteral("svtAliqST");
const QString kMaterial = QStringLiteral("svtMaterial");
const QString kSubEmp = QStringLiteral("svtSubEmpreitado");
const QString kImpPago = QStringLiteral("svtImpostoPagoSubEmp");
const QString kInsc = QStringLiteral("svtPrestInscMun");
const QString kCNPJ = QStringLiteral("svtPrestCNPJCPF");
const QString kDtDoc = QStringLiteral("svtDtDoc");
const QString kEsp = QStringLiteral("svtEspDoc");
const QString kSer = QStringLiteral("svtSerDoc");
const QString kNum = QStringLiteral("svtNumDoc");
const QString kSeq = QStringLiteral("svtSeqDoc");

const QString kValorInvalido = QStringLiteral("Valor do documento inválido");
const QString kAnterior = QStringLiteral(
    "Documento de competência anterior não pode ser lançado nesta declaração. Para lançá-lo, abra "
    "uma declaração retificadora para a competência correspondente à data do documento.");
const QString kNaoAutorizado = QStringLiteral(
    "Documento não autorizado. Tecle ESC para verificar \"Documentos Fiscais\" no cadastro do "
    "declarante");
const QString kRepetido = QStringLiteral(
    "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na declaração "
    "atual ou em outra declaração");

// A null amount counts as zero in sums and comparisons.
double Num(const QVariant& v) {
    return v.isNull() ? 0 : v.toDouble();
}
// Null is not positive, so an empty field fails like zero or a negative value does.
bool Positive(const QVariant& v) {
    return !v.isNull() && v.toDouble() > 0;
}
// Amounts are cut to the cent, so they compare as whole cents.
qint64 Cents(double x) {
    // Comparing whole cents avoids floating-point noise: 0.1 + 0.2 and 0.3 both give 30.
    return std::llround(x * 100);
}
// Null gives an empty text, and the rest is trimmed and upper-cased. This is the form the
// duplicate queries produce with upper(coalesce(trim(...), '')).
QString Normalized(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed().toUpper();
}

// Reais with thousands separators and two decimals for the rejection text.
QString Dinheiro(double value) {
    return FormatFloat(QStringLiteral("###,###,###,###,##0.00"), value);
}

[[noreturn]] void DeducoesMaiores(double deducoes) {
    Rejeitar(QStringLiteral("O valor total das deduções originada desta nota (R$ %1) é maior do "
                            "que o valor da nota fiscal.")
                 .arg(Dinheiro(deducoes)));
}

}  // namespace

// ---- what the two deduction screens share ----

void CCivDedRules::beforeEdit(Dataset&) {}

// The work must still be editable. ReopenDeclaration is then called on the row's declaration
// before the row goes.
void CCivDedRules::beforeDelete(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

void CCivDedRules::checkSupplierCNPJ(Dataset& ds, bool notOwn) const {
    // Punctuation is ignored. The digits are what get counted, compared and stored.
    const QString cnpj = ds.value(kCNPJ).toString().trimmed();
    const QString digits = SoNumeros(cnpj);
    // An empty field passes. Anything typed must have 14 digits and pass ValidaCNPJCPF.
    if (!cnpj.isEmpty() && (digits.size() != 14 || !ValidaCNPJCPF(cnpj, true)))
        Rejeitar(QStringLiteral("CNPJ inválido"));
    // Compared with declarantCNPJCPF, digits against digits.
    if (notOwn && !digits.isEmpty() && digits == declarantCNPJCPF())
        Rejeitar(
            QStringLiteral("O CNPJ/CPF do prestador do serviço deve ser diferente do CNPJ/CPF "
                           "do declarante."));
    // Only the digits are stored, and null when there are none, so the coalesce(trim(...), '') in
    // the duplicate query matches an empty CNPJ.
    ds.setValue(kCNPJ, digits.isEmpty() ? QVariant() : QVariant(digits));
}

// ---- materials ("M") ----

CCivDedMatRules::CCivDedMatRules(Interaction& ui, const BookkeepingKey& key)
    : CCivDedRules(ui, key, TipoRegTom::Materiais.latin1()) {}

void CCivDedMatRules::fieldChanged(Dataset& ds, const QString& column) {
    // Only a positive total is copied; clearing the total leaves the deductible part as it was.
    if (column == kValTot && Positive(ds.value(kValTot))) ds.setValue(kValDed, ds.value(kValTot));
}

void CCivDedMatRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    // The value checks come first, then the supplier, the document and the sums.
    if (!Positive(ds.value(kValTot))) Rejeitar(kValorInvalido);
    if (!Positive(ds.value(kValDed)))
        Rejeitar(NaoInformado(QStringLiteral("Campo \"Valor Dedutível\"")));

    const QVariant insc = ds.value(kInsc);
    // A blank inscription passes; a typed one must not be the declarant's.
    if (!insc.isNull() && insc.toInt() == m_key.inscMun)
        Rejeitar(
            QStringLiteral("A inscrição municipal do prestador do serviço deve ser diferente "
                           "da inscrição municipal do declarante."));
    // Materials invoices skip the own-CNPJ test, which only subcontracting applies.
    checkSupplierCNPJ(ds, false);

    checkDateAndNumber(ds);
    const double deducao = ds.value(kValDed).toDouble();
    // The row's own deduction may not exceed its total: 150.00 against 100.00 is refused.
    if (Cents(deducao) > Cents(ds.value(kValTot).toDouble())) DeducoesMaiores(deducao);
    checkDocumentYear(ds);
    // The cross-row sum runs last, once the row itself is valid.
    checkSameInvoice(ds);
}

void CCivDedMatRules::checkSameInvoice(Dataset& ds) const {
    Database& db = ds.db();
    // The other rows of the invoice in the declarations of the month that
    // stand: a rectifying declaration carries the rows of the one it
    // replaces, which no longer count.
    const int ultima = db.scalar(QStringLiteral("select max(dcmSeq) from DclMensal where "
                                                "ctrInscMun = %1 and dcmCompet = %2")
                                     .arg(m_key.inscMun)
                                     .arg(m_key.compet))
                           .toInt();
    // A rectifying latest declaration makes only its own sequence count. Otherwise every sequence
    // up to 20 is searched.
    const QString vigentes = IsRectifying(ultima) ? QStringLiteral("dcmSeq = %1").arg(ultima)
                                                  : QStringLiteral("dcmSeq <= 20");
    // Sequence numbers count within one bookkeeping: the row itself is
    // told by its whole key, not by its number alone.
    const int propria =
        ds.state() == Dataset::State::Edit ? ds.oldValue(kSeq).toInt() : ds.value(kSeq).toInt();
    // Number, series and CNPJ are bound in the same normalized forms that the query applies to the
    // stored columns.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "select svtValTot, svtValDed from ServTom where ctrInscMun = %1 and dcmCompet = %2 "
            "and escTipoEsc = %3 and %4 and svtTipoReg = ? and svtEspDoc = %5 and "
            "coalesce(trim(svtNumDoc), '') = ? and upper(coalesce(trim(svtSerDoc), '')) = ? and "
            "coalesce(trim(svtPrestCNPJCPF), '') = ? and not (dcmSeq = %6 and escNumSubDecl = %7 "
            "and svtSeqDoc = %8) order by svtSeqDoc, dcmSeq, escNumSubDecl")
            .arg(m_key.inscMun)
            .arg(m_key.compet)
            .arg(m_key.tipoEsc)
            .arg(vigentes)
            .arg(ds.value(kEsp).toInt())
            .arg(m_key.seq)
            .arg(m_key.subDecl)
            .arg(propria),
        {QString(TipoRegTom::Materiais), Normalized(ds.value(kNum)), Normalized(ds.value(kSer)),
         ds.value(kCNPJ).toString()});
    // No other row of the invoice: the row's own check already covered it.
    if (!q.next()) return;
    // The invoice's value is the one its first row gave.
    const double valorNota = Num(q.value(0));
    double deducoes = ds.value(kValDed).toDouble();
    // This row's deduction plus every other row's. Against an invoice of 1000.00, other rows with
    // 600.00 and this row with 500.00 make 1100.00 and are refused.
    do deducoes += Num(q.value(1));
    while (q.next());
    // An invoice with no positive value recorded is not summed against.
    if (valorNota > 0 && Cents(deducoes) > Cents(valorNota)) DeducoesMaiores(deducoes);
}

// ---- subcontracting ("S") ----

CCivDedServRules::CCivDedServRules(Interaction& ui, const BookkeepingKey& key)
    : CCivDedRules(ui, key, TipoRegTom::Subempreitada.latin1()) {}

void CCivDedServRules::beforeOpen(Dataset& ds) {
    CCivDedRules::beforeOpen(ds);
    // Cleared so that opening the screen again does not keep the rates of before.
    m_aliquotas.clear();
    QSqlQuery q = ds.db().exec(QStringLiteral("select lstCodigo from LstSel where lstId = ?"),
                               {QStringLiteral("ALIQST")});
    while (q.next())
        if (const auto rate = LerNumero(q.value(0).toString())) m_aliquotas.insert(Cents(*rate));
}

void CCivDedServRules::onNewRecord(Dataset& ds) {
    CCivDedRules::onNewRecord(ds);
    // The three parts start at zero rather than empty.
    for (const QString& c : {kMaterial, kSubEmp, kImpPago}) ds.setValue(c, 0.0);
    // The default rate is the highest cfgAliqCCiv in Config.
    ds.setValue(kAliqST, ds.db().scalar(QStringLiteral("select max(cfgAliqCCiv) from Config")));
}

void CCivDedServRules::fieldChanged(Dataset& ds, const QString& column) {
    if (column == kValTot || column == kAliqST) CalculaRetencaoTomado(ds);
}

void CCivDedServRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    const QVariant aliq = ds.value(kAliqST);
    // A null rate, or one not in list ALIQST, is refused; 5 and 5.00 match alike.
    if (aliq.isNull() || !m_aliquotas.contains(Cents(aliq.toDouble())))
        Rejeitar(QStringLiteral("Alíquota não permitida para Subempreitadas"));
    confirmReservedRate(ds);

    // Either an inscription or a CNPJ must name the subcontractor.
    if (ds.value(kInsc).isNull() && Blank(ds.value(kCNPJ)))
        Rejeitar(NaoInformado(QStringLiteral("Inscrição municipal")));

    const qint64 valor = Cents(Num(ds.value(kValTot)));
    const qint64 material = Cents(Num(ds.value(kMaterial)));
    const qint64 terceirizado = Cents(Num(ds.value(kSubEmp)));
    // Each part is first compared alone, then the two together. With a value of 1000.00, materials
    // of 600.00 and outsourcing of 500.00 each pass alone, but their sum of 1100.00 is refused.
    if (material > valor)
        Rejeitar(
            QStringLiteral("O valor utilizado em materiais pelo subempreiteiro, não pode ser "
                           "maior que o valor pago pela subempreitada."));
    if (terceirizado > valor)
        Rejeitar(
            QStringLiteral("O valor terceirizado pelo subempreiteiro, não pode ser maior que o "
                           "valor pago pela subempreitada."));
    if (material + terceirizado > valor)
        Rejeitar(
            QStringLiteral("A soma dos valores de materiais utilizados e o valor terceirizado "
                           "pelo subempreiteiro não pode ser maior que o valor pago pela "
                           "subempreitada."));
    // Tax paid on outsourcing needs some outsourcing.
    if (Num(ds.value(kImpPago)) != 0 && terceirizado == 0)
        Rejeitar(QStringLiteral(
            "Este imposto somente deve ser informado se o subempreiteiro tiver terceirizado a "
            "prestação do serviço. Informar o valor na coluna Terceirizada para poder informar o "
            "valor do imposto pago referente a estas terceirizações."));
    // The value is tested for being positive only here. The comparisons above counted a null value
    // as zero.
    if (!Positive(ds.value(kValTot))) Rejeitar(kValorInvalido);

    checkProviderInscMun(ds);
    checkSupplierCNPJ(ds, true);
    checkDateAndNumber(ds);
    // Both branches refuse the row; the text depends on the work's qualification in CCivObra.
    if (DataAnterior(ds.value(kDtDoc).toDate(), m_key.compet)) {
        const int qualif =
            ds.db()
                .scalar(QStringLiteral("select obrQualif from CCivObra where ") + m_key.condition())
                .toInt();
        Rejeitar(qualif == QualifObra::Incorporador
                     ? QStringLiteral("Documento de competência anterior não pode ser lançado "
                                      "nesta declaração. Qualquer duvida contate a Fiscalização")
                     : kAnterior);
    }
    checkRepeated(ds, kRepetido);
    // What was retained from the subcontractor is paid with the work's tax.
    CalculaRetencaoTomado(ds);
}

// ---- services taxed in another municipality (services provided "M") ----

void CCivSrvOutMunRules::attach(Dataset& ds) {
    // The base handlers are installed first; this one then replaces the UF handler.
    ServPrestRules::attach(ds);
    // Taxed in another municipality of the country: a state, never abroad.
    ds.setFieldHandler(QStringLiteral("svpUF"),
                       {[](const QString& t) { return UFSetText(t); }, {}});
}

void CCivSrvOutMunRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    // A cancelled document keeps no amounts and no taker, and its taker is not checked. Any other
    // mark is stored as "N".
    if (ds.value(QStringLiteral("svpDocCanc")).toString().trimmed() == QLatin1String("S")) {
        for (const char* c : {"svpValServ", "svpImpValor", "svpSTValor", "svpImpAliq"})
            ds.setValue(QLatin1String(c), 0.0);
        for (const char* c : {"svpNuTiq", "svpSTInscMun", "svpCNPJCPFTom", "svpMun", "svpUF"})
            ds.setValue(QLatin1String(c), QVariant());
    } else {
        ds.setValue(QStringLiteral("svpDocCanc"), QStringLiteral("N"));
        checkTaker(ds);
    }
    // The document is checked whether or not it was cancelled.
    checkDocument(ds);
}

void CCivSrvOutMunRules::checkTaker(Dataset& ds) const {
    // The tax went to the other municipality.
    ds.setValue(QStringLiteral("svpImpAliq"), QVariant());
    ds.setValue(QStringLiteral("svpImpValor"), 0.0);
    if (!Positive(ds.value(QStringLiteral("svpValServ")))) Rejeitar(kValorInvalido);
    const QVariant insc = ds.value(QStringLiteral("svpSTInscMun"));
    if (!insc.isNull() && insc.toInt() == m_key.inscMun)
        Rejeitar(
            QStringLiteral("A inscrição municipal do tomador do serviço deve ser diferente da "
                           "inscrição municipal do declarante."));
    const QString cnpj = ds.value(QStringLiteral("svpCNPJCPFTom")).toString().trimmed();
    if (!ValidaCNPJCPF(cnpj, true)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
    // The declarant's CNPJ/CPF is read from CadContrib and reduced to digits, like the taker's.
    const QString own = SoNumeros(
        ds.db()
            .scalar(QStringLiteral("select ctrCNPJCPF from CadContrib where ctrInscMun = %1")
                        .arg(m_key.inscMun))
            .toString());
    if (!cnpj.isEmpty() && SoNumeros(cnpj) == own)
        Rejeitar(
            QStringLiteral("O CNPJ/CPF do tomador do serviço deve ser diferente do CNPJ/CPF do "
                           "declarante."));
    // Blank fields are reported in order: municipality, then UF, then CNPJ/CPF.
    if (Blank(ds.value(QStringLiteral("svpMun"))))
        Rejeitar(NaoInformado(QStringLiteral("Município")));
    if (Blank(ds.value(QStringLiteral("svpUF")))) Rejeitar(NaoInformado(QStringLiteral("UF")));
    if (cnpj.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("CNPJ/CPF")));
}

void CCivSrvOutMunRules::checkDocument(Dataset& ds) const {
    const QDate date = ds.value(QStringLiteral("svpDtDoc")).toDate();
    if (!date.isValid()) Rejeitar(NaoInformado(QStringLiteral("Data do documento")));
    // With a limit of 12 months, the text speaks of one year past the competence.
    if (DataAlemDoLimite(m_key.compet, 12, date))
        Rejeitar(QStringLiteral(
            "Não é permitido lançar datas superiores a um ano da data de competência."));
    const QVariant kind = ds.value(QStringLiteral("svpEspDoc"));
    if (kind.isNull()) Rejeitar(NaoInformado(QStringLiteral("Espécie de documento")));
    const int especie = kind.toInt();
    // "Outros" needs neither series nor number; an NFSE needs a number but no series.
    const bool outros = especie == EspecieDoc::Outros;
    const bool semSerie = outros || especie == EspecieDoc::NFSE;

    QString serie = Normalized(ds.value(QStringLiteral("svpSerDoc")));
    if (!semSerie && serie.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("Série do documento")));
    // Stored normalized, and null when empty.
    ds.setValue(QStringLiteral("svpSerDoc"), serie.isEmpty() ? QVariant() : QVariant(serie));
    const QString numero = Normalized(ds.value(QStringLiteral("svpNumDoc")));
    if (!outros && numero.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("Número do documento")));
    ds.setValue(QStringLiteral("svpNumDoc"), numero.isEmpty() ? QVariant() : QVariant(numero));
    // Checked after normalization, on the values that will be stored.
    ds.checkText(QStringLiteral("svpSerDoc"));
    ds.checkText(QStringLiteral("svpNumDoc"));

    if (DataAnterior(date, m_key.compet)) Rejeitar(kAnterior);

    Database& db = ds.db();
    // For kinds with a series, a number longer than 6 is refused without looking up the
    // authorization.
    if (!semSerie &&
        (numero.size() > 6 || !AutorizacaoDocumento(db, m_key.inscMun, especie, numero, serie)))
        Rejeitar(kNaoAutorizado);

    // The series as it is stored ("1" as "01"), so the duplicate test meets
    // the documents stored before in the same form.
    if (serie.size() == 1) {
        serie.prepend(QLatin1Char('0'));
        ds.setValue(QStringLiteral("svpSerDoc"), serie);
    }

    // "Outros" documents are never tested for repetition.
    if (outros) return;
    // Numbers are looked for among the documents of the same taker.
    const QString taker = SoNumeros(ds.value(QStringLiteral("svpCNPJCPFTom")).toString());
    QString extra = QStringLiteral(" and coalesce(trim(s.svpCNPJCPFTom), '') = ?");
    QVariantList binds{taker};
    // An edit that keeps the kind, series and number passed this test when it was stored, so it is
    // not tested again.
    if (ds.state() == Dataset::State::Edit) {
        const bool sameKey = ds.oldValue(QStringLiteral("svpEspDoc")) == kind &&
                             Normalized(ds.oldValue(QStringLiteral("svpSerDoc"))) == serie &&
                             Normalized(ds.oldValue(QStringLiteral("svpNumDoc"))) == numero;
        if (sameKey) return;
        // The row itself, still stored under its old key, is no repetition.
        extra += QStringLiteral(" and not (%1 and s.svpTipoReg = ? and s.svpSeqDoc = %2)")
                     .arg(m_key.condition(QStringLiteral("s.")))
                     .arg(ds.oldValue(QStringLiteral("svpSeqDoc")).toInt());
        binds << QString(TipoRegPrest::ForaMunicipio);
    }
    // Any match among the same taker's documents refuses the row.
    if (DocumentoRepetido(db, m_key.declaration(), especie, serie, numero,
                          TabelaDocumento::Prestados, extra, binds)
            .count > 0)
        Rejeitar(kRepetido);
}

}  // namespace vardo
