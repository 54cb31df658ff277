/*
 * Checks and computes the services-taken documents of a bookkeeping: field handlers recompute a
 * document's retention (ST, RS or CPOM, with an optional reduced base) as values are typed, checks
 * run before a document is posted, a new document gets its starting values, and the declaration is
 * reopened when a document is stored or deleted. ServTomRules holds what the kinds share: sequence
 * numbering, the declarant's CNPJ/CPF read in beforeOpen, and the provider and document checks.
 * ServTomNaoDedRules, STAdmMunRules and ServTomPublRules each give their own fieldChanged and
 * beforePost, which call those shared checks in their own order. Typed text goes through the
 * handlers of attach into fieldChanged, and CalculaRetencaoTomado writes the retained amounts that
 * the post checks later compare. The last stored date and kind live in one record shared by the
 * process, which onNewRecord reads.
 */
#include "ServTomRules.h"

#include "Clock.h"
#include "Interaction.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"
#include "rules/DocumentosFiscais.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <cmath>
#include <functional>

namespace vardo {

namespace {

// The first competence in which a provider's missing CPOM registration makes
// the taker retain its tax.
constexpr int kFirstCpomCompet = 200904;

// Column names of the ServTom rows: the svtAliq columns hold percentage rates and the matching
// svtVal columns hold the amounts those rates retain.
const QString kST = QStringLiteral("svtAliqST");
const QString kRS = QStringLiteral("svtAliqRS");
const QString kCPOM = QStringLiteral("svtAliqCPOM");
const QString kValST = QStringLiteral("svtValST");
const QString kValRS = QStringLiteral("svtValRS");
const QString kValCPOM = QStringLiteral("svtValCPOM");
const QString kValTot = QStringLiteral("svtValTot");
const QString kRedBase = QStringLiteral("svtRedBaseCalc");
const QString kReduzido = QStringLiteral("svtImpReduzido");
const QString kCompl = QStringLiteral("svtComplImposto");
const QString kInsc = QStringLiteral("svtPrestInscMun");
const QString kCNPJ = QStringLiteral("svtPrestCNPJCPF");
const QString kDtDoc = QStringLiteral("svtDtDoc");
const QString kDtPag = QStringLiteral("svtDtPag");
const QString kEsp = QStringLiteral("svtEspDoc");
const QString kSer = QStringLiteral("svtSerDoc");
const QString kNum = QStringLiteral("svtNumDoc");

const QString kApenasUma =
    QStringLiteral("Deve ser informada apenas uma alíquota (ST, RS ou CPOM)");
const QString kCpomCompet = QStringLiteral(
    "Retenção por falta de cadastramento no CPOM não pode ser informada para competência anterior "
    "a 200904");
const QString kCpomCNPJ =
    QStringLiteral("Informe o CNPJ para retenção por falta de cadastramento no CPOM");
const QString kApenasCNPJ = QStringLiteral(
    "Apenas CNPJ pode ser informado para retenção por falta de cadastramento no CPOM");
const QString kValorInvalido = QStringLiteral("Valor do documento inválido");
const QString kDeducoesMaiores =
    QStringLiteral("Valor das deduções é maior do que o valor do documento");
const QString kRepetido = QStringLiteral(
    "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na declaração "
    "atual ou em outra declaração");

// A rate or amount the user gave: neither empty nor zero.
bool Filled(const QVariant& v) {
    return !v.isNull() && v.toDouble() != 0;
}
// Unlike Filled, a negative number is not positive; the retention is chosen by Positive, so a
// negative rate retains nothing.
bool Positive(const QVariant& v) {
    return !v.isNull() && v.toDouble() > 0;
}
// An empty value counts as zero, so sums over optional amounts never meet a null.
double Num(const QVariant& v) {
    return v.isNull() ? 0 : v.toDouble();
}
// Amounts are cut to the cent, so they compare as whole cents.
qint64 Cents(double x) {
    // Rounding to whole cents hides floating error: 0.1 + 0.2 and 0.3 both give 30.
    return std::llround(x * 100);
}
// Series and numbers compare trimmed and upper-cased, so " a1 " and "A1" are the same; null gives
// an empty string.
QString Normalized(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed().toUpper();
}

// AliquotaAcimaDoMaximo returns the refusal text, empty when the rate is within the maximum; only
// a non-empty text refuses.
void CheckMaxRate(double rate, double max) {
    const QString acima = AliquotaAcimaDoMaximo(rate, max);
    if (!acima.isEmpty()) Rejeitar(acima);
}

// The retention a filled rate gives, and none for the rates left empty.
void ZeroEmptyRates(Dataset& ds) {
    // Runs after each retention computation, so a column whose rate was cleared loses any amount
    // left from before.
    if (!Filled(ds.value(kST))) ds.setValue(kValST, 0.0);
    if (!Filled(ds.value(kRS))) ds.setValue(kValRS, 0.0);
    if (!Filled(ds.value(kCPOM))) ds.setValue(kValCPOM, 0.0);
}

// Writes the value into one retention column and zero into the other two; an empty column name, as
// TomCalcImposto passes, zeroes all three.
void SetRetention(Dataset& ds, const QString& column, double value) {
    for (const QString& c : {kValST, kValRS, kValCPOM}) ds.setValue(c, c == column ? value : 0.0);
}

// The retention of a document without reduced base.
void TomCalcImposto(Dataset& ds) {
    const QVariant st = ds.value(kST), rs = ds.value(kRS), cpom = ds.value(kCPOM);
    const QVariant val = ds.value(kValTot);
    // Nothing is written unless some rate is non-zero and the value is given. The first positive
    // of ST, RS and CPOM then retains rate × value / 100 through ArredValor, e.g. ST 5 on 1000.00
    // gives 50.00; a filled but negative rate clears all three.
    if ((Filled(st) || Filled(rs) || Filled(cpom)) && !val.isNull()) {
        if (Positive(st))
            SetRetention(ds, kValST, ArredValor(st.toDouble() * val.toDouble() / 100));
        else if (Positive(rs))
            SetRetention(ds, kValRS, ArredValor(rs.toDouble() * val.toDouble() / 100));
        else if (Positive(cpom))
            SetRetention(ds, kValCPOM, ArredValor(cpom.toDouble() * val.toDouble() / 100));
        else
            SetRetention(ds, QString(), 0);
    }
    ZeroEmptyRates(ds);
}

}  // namespace

// Created on first use and shared by every caller: afterPost writes the stored document's date and
// kind, and onNewRecord starts the next document from them.
UltimoDocTomado& UltimoDocumentoTomado() {
    static UltimoDocTomado last;
    return last;
}

// Compares the rate in whole cents with each entry of the reserved table; confirmReservedRate asks
// the user to confirm an ST rate that matches.
bool AliquotaExclusivaSimples(double rate) {
    static const qint64 reserved[] = {279, 350, 384, 387, 423, 426, 431, 461, 465};
    const qint64 c = Cents(rate);
    for (qint64 r : reserved)
        if (r == c) return true;
    return false;
}

// Works in three steps, each reading what the step before stored: the reduced tax, the complement
// up to 2 %, then their sum into the value column of the rate in use. When a step lacks its inputs
// it stores null, and the plain calculation of TomCalcImposto runs instead. Example: value 1000,
// reduction 60, ST 2 gives reduced 60/100 × 2 × 1000/100 = 12.00, complement 20.00 − 12.00 = 8.00,
// and svtValST 20.00.
void CalculaRetencaoTomado(Dataset& ds) {
    const QVariant val = ds.value(kValTot);
    const double redBase = Num(ds.value(kRedBase));
    // The rate in use: ST, else RS, else CPOM.
    QString rateColumn, valueColumn;
    if (Filled(ds.value(kST)))
        rateColumn = kST, valueColumn = kValST;
    else if (Filled(ds.value(kRS)))
        rateColumn = kRS, valueColumn = kValRS;
    else if (Filled(ds.value(kCPOM)))
        rateColumn = kCPOM, valueColumn = kValCPOM;

    // A reduction with no rate filled leaves the reduced tax null, which carries through to a null
    // complement and the plain calculation.
    if (redBase != 0 && !val.isNull() && !rateColumn.isEmpty()) {
        const double rate = ds.value(rateColumn).toDouble();
        ds.setValue(kReduzido, ArredValor(redBase / 100 * rate * val.toDouble() / 100));
    } else {
        ds.setValue(kReduzido, QVariant());
    }
    const QVariant reduzido = ds.value(kReduzido);
    if (redBase != 0 && !val.isNull() && !reduzido.isNull()) {
        // The tax of a reduced base never falls below 2 % of the value.
        const double compl_ = ArredValor(val.toDouble() * 0.02 - reduzido.toDouble());
        // A reduced tax already above 2 % gives a complement of zero, not a negative one, so the
        // sum is then the reduced tax alone.
        ds.setValue(kCompl, compl_ > 0 ? compl_ : 0.0);
    } else {
        ds.setValue(kCompl, QVariant());
    }
    const QVariant compl_ = ds.value(kCompl);
    if (redBase != 0 && !reduzido.isNull() && !compl_.isNull()) {
        ds.setValue(valueColumn, ArredValor(reduzido.toDouble() + compl_.toDouble()));
        // Only the chosen rate's column gets the sum; other columns are zeroed only when their
        // rate is empty, and checkOneRetention refuses two positive rates at post.
        ZeroEmptyRates(ds);
    } else {
        TomCalcImposto(ds);
    }
}

// ---- what the kinds share ----

void ServTomRules::attach(Dataset& ds) {
    // From here on, the dataset calls the hooks of these rules (beforeOpen, onNewRecord,
    // beforePost and the rest).
    ds.setRules(this);

    // A typed value enters the row, and what follows from it is worked out;
    // a refusal puts the value the field had back.
    Dataset* d = &ds;
    // Builds a text handler for one column: parse the text, store it, and let fieldChanged
    // recompute or refuse. On any exception the previous value of that column is put back and the
    // exception passes on. The dataset is captured by pointer, so it must outlive the handlers.
    auto changing = [this, d](const QString& column,
                              std::function<QVariant(const QString&)> parse) {
        return [this, d, column, parse](const QString& text) {
            const QVariant value = parse(text);
            const QVariant old = d->value(column);
            d->setValue(column, value);
            try {
                fieldChanged(*d, column);
            } catch (...) {
                d->setValue(column, old);
                throw;
            }
            return value;
        };
    };
    // The value, the three rates and the reduced base parse through SetTextGlobal and use the
    // default display; each change reaches the fieldChanged of the subclass.
    for (const QString& c : {kValTot, kST, kRS, kCPOM, kRedBase})
        ds.setFieldHandler(c, {changing(c, [](const QString& t) { return SetTextGlobal(t); }), {}});

    ds.setFieldHandler(
        kCNPJ, {changing(kCNPJ,
                         [](const QString& t) {
                             // Blank CNPJ text is stored as null, which the checks treat as no
                             // CNPJ.
                             const QString s = t.trimmed();
                             return s.isEmpty() ? QVariant() : QVariant(s);
                         }),
                [](const QVariant& v, bool editing) { return CNPJCPFGetText(v, editing); }});

    const auto inscChanging = changing(kInsc, [](const QString& t) { return Set_Inscricao(t); });
    ds.setFieldHandler(
        kInsc, {[this, d, inscChanging](const QString& text) {
                    const QVariant value = inscChanging(text);
                    // A number of another municipality is no registration here:
                    // the provider is named by its CNPJ instead.
                    if (!value.isNull() && !inscricaoAceita(QString::number(value.toInt()))) {
                        d->setValue(kInsc, QVariant());
                        Rejeitar(QStringLiteral(
                            "A inscrição informada não é válida ou é de outro município.\nSe não "
                            "for inscrição de Quelmar, informe o CNPJ."));
                    }
                    return value;
                },
                [](const QVariant& v, bool editing) { return InscMunGetText(v, editing); }});

    // Series text goes through SetTextUnica and keeps the default display.
    ds.setFieldHandler(kSer, {[](const QString& t) { return SetTextUnica(t); }, {}});
}

// The registration test of the shared screens; ServTomPublRules gives its own, through
// ValidaInscMunAmpla.
bool ServTomRules::inscricaoAceita(const QString& text) const {
    return ValidaInscMun(text, true);
}

// With no documents yet, max() is null and toInt gives 0, so the first new document gets sequence
// 1.
void ServTomRules::beforeOpen(Dataset& ds) {
    // Every kind of the bookkeeping counts on from the greatest number it holds.
    m_lastSeq =
        ds.db()
            .scalar(QStringLiteral("select max(svtSeqDoc) from ServTom where ") + m_key.condition())
            .toInt();
    // Kept as bare digits for checkProviderCNPJCPF; when no row is found it is empty, and an empty
    // value matches no provider there.
    m_declarantCNPJCPF = SoNumeros(
        ds.db()
            .scalar(QStringLiteral("select ctrCNPJCPF from CadContrib where ctrInscMun = %1")
                        .arg(m_key.inscMun))
            .toString());
}

// Each new row takes the next number from the counter set in beforeOpen, so numbers follow one
// another within this open even before posting. Amounts start at zero, CPOM's only outside kind
// "P", and once a document has been stored in this process its date and kind repeat.
void ServTomRules::onNewRecord(Dataset& ds) {
    ds.setValue(QStringLiteral("svtSeqDoc"), ++m_lastSeq);
    for (const QString& c : {kValTot, QStringLiteral("svtValDed"), kValST, kValRS})
        ds.setValue(c, 0.0);
    if (m_tipoReg != QLatin1String("P")) ds.setValue(kValCPOM, 0.0);
    const UltimoDocTomado& last = UltimoDocumentoTomado();
    if (last.data.isValid()) {
        ds.setValue(kDtDoc, last.data);
        ds.setValue(kEsp, last.especie);
    }
    for (const QString& c : {kST, kRS, kCPOM}) ds.setValue(c, 0.0);
}

// A row may be changed unless the declaration is rectifying, the row has an ST or RS rate, and the
// rectified declaration holds a document of the same kind and trimmed number from the same
// provider. Any row index outside the data passes.
bool ServTomRules::VerificaSePodeModificar(const Dataset& ds, int row) const {
    if (!IsRectifying(m_key.seq) || row < 0 || row >= ds.rowCount()) return true;
    auto at = [&](const QString& c) { return ds.valueAt(row, ds.column(c)); };
    if (!Filled(at(kST)) && !Filled(at(kRS))) return true;

    // The declaration being rectified: sequence 21 points back to 0, any other sequence to the one
    // before it, e.g. 3 gives 2.
    const int rectified = m_key.seq == 21 ? 0 : m_key.seq - 1;
    const QVariant kind = at(kEsp);
    if (kind.isNull()) return true;
    // The document number is passed as a bound value and compared trimmed; the other keys are
    // numbers put into the text.
    QSqlQuery q = const_cast<Dataset&>(ds).db().exec(
        QStringLiteral("select svtPrestInscMun, svtPrestCNPJCPF from ServTom where ctrInscMun = "
                       "%1 and dcmCompet = %2 and dcmSeq = %3 and escTipoEsc = %4 and svtEspDoc = "
                       "%5 and coalesce(trim(svtNumDoc), '') = ?")
            .arg(m_key.inscMun)
            .arg(m_key.compet)
            .arg(rectified)
            .arg(m_key.tipoEsc)
            .arg(kind.toInt()),
        {Normalized(at(kNum))});
    const QVariant insc = at(kInsc);
    const QString cnpj = SoNumeros(at(kCNPJ).toString());
    while (q.next()) {
        if (!insc.isNull()) {
            // With a registration on the row, only an equal stored registration matches; the
            // CNPJ/CPF is not consulted.
            if (!q.value(0).isNull() && q.value(0).toInt() == insc.toInt()) return false;
            continue;
        }
        // Without a registration the provider is its CNPJ/CPF, as a number:
        // leading zeros do not make another provider.
        const QString other = SoNumeros(q.value(1).toString());
        if (!cnpj.isEmpty() && !other.isEmpty() && cnpj.toLongLong() == other.toLongLong())
            return false;
    }
    return true;
}

namespace {
const QString kCarried = QStringLiteral(
    "Documento com retenção trazido da declaração retificada não pode ser alterado nem "
    "excluído.");
}

// Refuses before editing starts, so a locked row never takes a changed value.
void ServTomRules::beforeEdit(Dataset& ds) {
    if (!VerificaSePodeModificar(ds, ds.current())) Rejeitar(kCarried);
}

// Remembers the date and kind for the next new document, then reopens the declaration through
// ReopenDeclaration.
void ServTomRules::afterPost(Dataset& ds) {
    UltimoDocumentoTomado() = {ds.value(kDtDoc).toDate(), ds.value(kEsp)};
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

// ExigeEditavel comes first, then the lock, and the declaration is reopened only after both have
// passed.
void ServTomRules::beforeDelete(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    if (!VerificaSePodeModificar(ds, ds.current())) Rejeitar(kCarried);
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

double ServTomRules::maxRate(Dataset& ds) const {
    return AliquotaMaxima(ds.db());
}

// Counts the positive rates and zeroes the amount of each rate that is not positive; two positive
// rates, e.g. ST 2 and RS 3, are refused.
void ServTomRules::checkOneRetention(Dataset& ds) const {
    int positive = 0;
    for (const auto& [rate, value] : {std::pair{kST, kValST}, {kRS, kValRS}, {kCPOM, kValCPOM}}) {
        if (Positive(ds.value(rate)))
            ++positive;
        else
            ds.setValue(value, 0.0);
    }
    if (positive > 1) Rejeitar(kApenasUma);
}

// Competences are year and month as one number, so kFirstCpomCompet marks the first month in which
// CPOM may be used.
void ServTomRules::checkCpomCompetence(Dataset& ds) const {
    if (m_key.compet < kFirstCpomCompet && Filled(ds.value(kCPOM))) Rejeitar(kCpomCompet);
}

// An empty registration passes here. A number is refused when inscricaoAceita refuses it, when it
// is the declarant's own, or by RecusaInscricaoVedada.
void ServTomRules::checkProviderInscMun(Dataset& ds) const {
    const QVariant insc = ds.value(kInsc);
    if (insc.isNull()) return;
    if (!inscricaoAceita(QString::number(insc.toInt())))
        Rejeitar(QStringLiteral("Inscrição Municipal inválida"));
    if (insc.toInt() == m_key.inscMun)
        Rejeitar(
            QStringLiteral("A inscrição municipal do prestador do serviço deve ser diferente "
                           "da inscrição municipal do declarante."));
    RecusaInscricaoVedada(insc.toInt());
}

// Validates the text, refuses the declarant's own digits, then stores bare digits, or null when
// there are none.
void ServTomRules::checkProviderCNPJCPF(Dataset& ds) const {
    const QString cnpj = ds.value(kCNPJ).toString();
    if (!ValidaCNPJCPF(cnpj, true)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
    const QString digits = SoNumeros(cnpj);
    if (!digits.isEmpty() && digits == m_declarantCNPJCPF)
        Rejeitar(
            QStringLiteral("O CNPJ/CPF do prestador do serviço deve ser diferente do CNPJ/CPF "
                           "do declarante."));
    ds.setValue(kCNPJ, digits.isEmpty() ? QVariant() : QVariant(digits));
}

// Needs a kind, and stores the series and number normalized (null when blank) before checkText
// sees them. Kind 99 may go without a number; every kind other than 99 and 88 is refused when its
// number is longer than six characters.
void ServTomRules::checkDocumentNumber(Dataset& ds) const {
    const QVariant kind = ds.value(kEsp);
    if (kind.isNull()) Rejeitar(NaoInformado(QStringLiteral("Espécie de documento")));
    if (!ds.value(kSer).isNull()) {
        const QString serie = Normalized(ds.value(kSer));
        ds.setValue(kSer, serie.isEmpty() ? QVariant() : QVariant(serie));
    }
    const QString number = Normalized(ds.value(kNum));
    if (kind.toInt() != 99 && number.isEmpty())
        Rejeitar(NaoInformado(QStringLiteral("Número do documento")));
    ds.setValue(kNum, number.isEmpty() ? QVariant() : QVariant(number));
    ds.checkText(kSer);
    ds.checkText(kNum);
    // The provider's documents are not held against the declarant's own
    // authorisations; only their length is.
    if (kind.toInt() != 99 && kind.toInt() != 88 && number.size() > 6)
        Rejeitar(
            QStringLiteral("Documento não autorizado. Tecle ESC para verificar \"Documentos "
                           "Fiscais\" no cadastro do declarante"));
}

// The date must be valid and within the 12 months that DataAlemDoLimite allows around the
// competence; the number checks follow.
void ServTomRules::checkDateAndNumber(Dataset& ds) const {
    const QDate date = ds.value(kDtDoc).toDate();
    if (!date.isValid()) Rejeitar(NaoInformado(QStringLiteral("Data do documento")));
    if (DataAlemDoLimite(m_key.compet, 12, date))
        Rejeitar(QStringLiteral(
            "Não é permitido lançar datas superiores a um ano da data de competência."));
    checkDocumentNumber(ds);
}

void ServTomRules::checkRepeated(Dataset& ds, const QString& message) const {
    const int kind = ds.value(kEsp).toInt();
    if (kind == 99) return;
    const QString serie = Normalized(ds.value(kSer));
    const QString number = Normalized(ds.value(kNum));
    // A document that keeps its kind, series and number was tested when it got them.
    if (ds.state() == Dataset::State::Edit && ds.oldValue(kEsp) == ds.value(kEsp) &&
        Normalized(ds.oldValue(kSer)) == serie && Normalized(ds.oldValue(kNum)) == number)
        return;

    // Numbers belong to the provider: the same provider by registration, or
    // by CNPJ/CPF when it has none.
    QString extra;
    // The registration goes into the text as an integer; the CNPJ goes as a bound value of bare
    // digits, as checkProviderCNPJCPF stores it when it runs before this check.
    QVariantList binds;
    const QVariant insc = ds.value(kInsc);
    if (!insc.isNull()) {
        extra = QStringLiteral(" and s.svtPrestInscMun = %1").arg(insc.toInt());
    } else {
        extra = QStringLiteral(" and s.svtPrestCNPJCPF = ?");
        binds << SoNumeros(ds.value(kCNPJ).toString());
    }
    if (DocumentoRepetido(ds.db(), m_key.declaration(), kind, serie, number,
                          TabelaDocumento::Tomados, extra, binds)
            .count > 0)
        Rejeitar(message);
}

// Only the ST rate is tested. When the user declines, an empty Rejection stops the post without a
// second message.
void ServTomRules::confirmReservedRate(Dataset& ds) const {
    if (!AliquotaExclusivaSimples(Num(ds.value(kST)))) return;
    if (!m_ui.confirm(QStringLiteral("A alíquota selecionada é exclusiva para retenção tributária "
                                     "de empresa optante pelo SIMPLES NACIONAL.\nConfirma esta "
                                     "alíquota?")))
        throw Rejection(QString());  // the answer was the message
}

// If the current year is Y, a document dated in Y−7 is refused and one in Y−6 passes.
void ServTomRules::checkDocumentYear(Dataset& ds) const {
    const QDate date = ds.value(kDtDoc).toDate();
    if (date.isValid() && date.year() < Clock::today().year() - 6)
        Rejeitar(QStringLiteral("Data do documento inválida. Verifique."));
}

// ---- services taken ("N") and public administration ("T") ----

namespace {

// A CPOM retention is the rate in use only when neither ST nor RS is given.
void CheckCpomWhileTyping(Dataset& ds, int compet) {
    // Goes on only when CPOM is the one rate filled, then refuses an early competence or an empty
    // CNPJ/CPF.
    if (Filled(ds.value(kST)) || Filled(ds.value(kRS)) || !Filled(ds.value(kCPOM))) return;
    if (compet < kFirstCpomCompet) Rejeitar(kCpomCompet);
    if (SoNumeros(ds.value(kCNPJ).toString()).isEmpty()) Rejeitar(kCpomCNPJ);
}

// Only a company outside the municipality (a CNPJ, no registration here) can
// miss the CPOM registration.
void CheckCpomProvider(Dataset& ds) {
    if (!Filled(ds.value(kCPOM))) return;
    // A CPF has 11 digits, so an 11-digit number is refused just as a registration is.
    if (!ds.value(kInsc).isNull() || SoNumeros(ds.value(kCNPJ).toString()).size() == 11)
        Rejeitar(kApenasCNPJ);
}

// The columns that choose or size the retention; a change of value also recomputes but needs no
// CPOM test.
bool IsRetentionInput(const QString& column) {
    return column == kST || column == kRS || column == kCPOM || column == kRedBase;
}

const QString kRepetidoOuDeducao = kRepetido + QStringLiteral(" ou foi digitado como dedução");

}  // namespace

// Needs a registration or CNPJ/CPF, then one positive rate, CPOM only from its first competence,
// and rates within the maximum. Negative rates are made positive before the retention is
// recomputed, so svtValST and svtValRS are fresh when their sum is compared with the value in
// cents.
void ServTomRules::checkRetentions(Dataset& ds) const {
    const double max = maxRate(ds);
    if (ds.value(kInsc).isNull() && Blank(ds.value(kCNPJ)))
        Rejeitar(NaoInformado(QStringLiteral("Inscrição municipal")));
    checkOneRetention(ds);
    checkCpomCompetence(ds);
    for (const QString& c : {kST, kRS, kCPOM}) {
        const QVariant rate = ds.value(c);
        if (rate.isNull()) continue;
        if (rate.toDouble() < 0) ds.setValue(c, -rate.toDouble());
        CheckMaxRate(std::fabs(rate.toDouble()), max);
    }
    // Whoever set the row's values, the retention stored is the one they give.
    CalculaRetencaoTomado(ds);
    if (Cents(Num(ds.value(kValST)) + Num(ds.value(kValRS))) > Cents(Num(ds.value(kValTot))))
        Rejeitar(
            QStringLiteral("O valor da \"Subst. Trib.\" somado com a \"Resp. Solid.\" "
                           "ultrapassou o valor do serviço"));
}

// Compares the ST and RS amounts with the value in whole cents, after the retention has been
// computed in checkRetentions or in the calculation of ServTomPublRules.
void ServTomRules::checkDeductionsWithinValue(Dataset& ds) const {
    if (Cents(Num(ds.value(kValST)) + Num(ds.value(kValRS))) > Cents(Num(ds.value(kValTot))))
        Rejeitar(kDeducoesMaiores);
}

// The CPOM and provider tests run before the recompute, so a refused change leaves the retention
// amounts as they were.
void ServTomNaoDedRules::fieldChanged(Dataset& ds, const QString& column) {
    if (IsRetentionInput(column)) CheckCpomWhileTyping(ds, m_key.compet);
    if (column == kCNPJ || column == kInsc || column == kCPOM) CheckCpomProvider(ds);
    if (IsRetentionInput(column) || column == kValTot) CalculaRetencaoTomado(ds);
}

// The retention check comes first because it rewrites the amounts compared later by
// checkDeductionsWithinValue, and the confirmation comes last so the user is asked only when the
// other checks have passed. The document date must fall in the competence month itself.
void ServTomNaoDedRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    checkRetentions(ds);
    if (!Positive(ds.value(kValTot))) Rejeitar(kValorInvalido);
    checkProviderInscMun(ds);
    checkProviderCNPJCPF(ds);
    const QDate date = ds.value(kDtDoc).toDate();
    if (!date.isValid()) Rejeitar(NaoInformado(QStringLiteral("Data do documento")));
    if (AnoMes(date) != m_key.compet)
        Rejeitar(QStringLiteral("Data do documento deve ser igual à data de competência."));
    if (DataAlemDoLimite(m_key.compet, 12, date))
        Rejeitar(QStringLiteral(
            "Não é permitido lançar datas superiores a um ano da data de competência."));
    checkDocumentNumber(ds);
    checkDeductionsWithinValue(ds);
    checkRepeated(ds, kRepetidoOuDeducao);
    confirmReservedRate(ds);
}

// Works as on the services-taken screen, but a change of registration or CNPJ brings no CPOM
// provider test.
void STAdmMunRules::fieldChanged(Dataset& ds, const QString& column) {
    if (IsRetentionInput(column)) CheckCpomWhileTyping(ds, m_key.compet);
    if (IsRetentionInput(column) || column == kValTot) CalculaRetencaoTomado(ds);
}

// The document date may be earlier than the competence but not after it (no months beyond it for
// DataAlemDoLimite), while the payment date must fall in the competence month; checkDocumentYear
// also bounds how old the document may be.
void STAdmMunRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    checkRetentions(ds);
    // A document of no value would be stored, and sent, with no date, kind
    // or number: refused as on the other services-taken screens.
    if (!Positive(ds.value(kValTot))) Rejeitar(kValorInvalido);
    checkProviderInscMun(ds);
    checkProviderCNPJCPF(ds);
    // A public body may have paid in this month for a service of an earlier one.
    const QDate date = ds.value(kDtDoc).toDate();
    if (!date.isValid()) Rejeitar(NaoInformado(QStringLiteral("Data do documento")));
    if (DataAlemDoLimite(m_key.compet, 0, date))
        Rejeitar(QStringLiteral("Não é permitido lançar datas superiores a competência."));
    const QDate paid = ds.value(kDtPag).toDate();
    if (!paid.isValid()) Rejeitar(NaoInformado(QStringLiteral("Data de pagamento")));
    if (AnoMes(paid) != m_key.compet)
        Rejeitar(QStringLiteral("Data de pagamento deve ser igual à data de competência."));
    checkDocumentNumber(ds);
    checkDeductionsWithinValue(ds);
    checkRepeated(ds, kRepetidoOuDeducao);
    checkDocumentYear(ds);
    confirmReservedRate(ds);
}

// ---- deductible services ("P") ----

bool ServTomPublRules::inscricaoAceita(const QString& text) const {
    return ValidaInscMunAmpla(text, true);
}

// Here only ST and CPOM compete, and nothing is recomputed while typing, because beforePost
// computes the retention. A CPOM rate also needs a CNPJ and no registration.
void ServTomPublRules::fieldChanged(Dataset& ds, const QString& column) {
    const bool cpom = Filled(ds.value(kCPOM));
    if (column == kST && Filled(ds.value(kST)) && cpom) Rejeitar(kApenasUma);
    if (column == kCPOM && cpom) {
        if (Filled(ds.value(kST))) Rejeitar(kApenasUma);
        if (m_key.compet < kFirstCpomCompet) Rejeitar(kCpomCompet);
        if (SoNumeros(ds.value(kCNPJ).toString()).isEmpty()) Rejeitar(kCpomCNPJ);
    }
    if ((column == kCPOM || column == kInsc) && cpom && !ds.value(kInsc).isNull())
        Rejeitar(kCpomCNPJ);
}

// The ST rate alone picks between ST and RS: when it equals the configured joint-responsibility
// rate in cents, the amount goes to svtValRS. For example, ST 5 on 200.00 retains 10.00, under RS
// if that rate is 5.00. CPOM is used only without a positive ST rate.
void ServTomPublRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    const double max = maxRate(ds);
    const QVariant st = ds.value(kST);
    if (Num(st) < 0) ds.setValue(kST, -st.toDouble());
    const QVariant val = ds.value(kValTot);
    if (!Positive(val)) Rejeitar(kValorInvalido);

    // The rate that marks joint responsibility instead of substitution.
    const QVariant respSol =
        ds.db().scalar(QStringLiteral("select max(cfgAliqRespSol) from Config"));
    const double rate = Num(ds.value(kST));
    const QVariant cpom = ds.value(kCPOM);
    if (rate > 0) {
        const double retained = ArredValor(rate * val.toDouble() / 100);
        const bool solidaria = !respSol.isNull() && Cents(rate) == Cents(respSol.toDouble());
        SetRetention(ds, solidaria ? kValRS : kValST, retained);
    } else if (m_key.compet < kFirstCpomCompet && Filled(cpom)) {
        Rejeitar(kCpomCompet);
    } else if (Positive(cpom)) {
        SetRetention(ds, kValCPOM, ArredValor(cpom.toDouble() * val.toDouble() / 100));
    } else {
        SetRetention(ds, QString(), 0);
    }
    CheckMaxRate(rate, max);
    CheckMaxRate(Num(cpom), max);

    // Every kind of bookkeeping other than PlanoSau must name the service type.
    if (m_key.tipoEsc != TipoEsc::PlanoSau && ds.value(QStringLiteral("svtTipoServ")).isNull())
        Rejeitar(QStringLiteral("Tipo de serviço não informado"));
    checkProviderInscMun(ds);
    const QString cnpj = ds.value(kCNPJ).toString();
    const QString digits = SoNumeros(cnpj);
    // A given CNPJ must have 14 digits, so a CPF is refused here, and it is stored as bare digits.
    // With neither registration nor CNPJ the provider is refused.
    if (!cnpj.trimmed().isEmpty()) {
        if (digits.size() != 14) Rejeitar(QStringLiteral("CNPJ inválido"));
        if (!ValidaCNPJCPF(cnpj, false)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
        ds.setValue(kCNPJ, digits);
    }
    if (ds.value(kInsc).isNull() && digits.isEmpty())
        Rejeitar(QStringLiteral("Inscrição Municipal inválida"));

    checkDateAndNumber(ds);
    checkDeductionsWithinValue(ds);
    checkRepeated(ds, kRepetido);
    checkDocumentYear(ds);
}

// Works out the amount for any row from its ST rate and value, without reading svtValST or
// svtValRS; a row with no filled ST rate gives null.
QVariant ServTomPublRules::ValorRetido(const Dataset& ds, int row) {
    const QVariant rate = ds.valueAt(row, ds.column(kST));
    if (!Filled(rate)) return {};
    return ArredValor(rate.toDouble() * Num(ds.valueAt(row, ds.column(kValTot))) / 100);
}

// Unlike ValorRetido, a zero CPOM rate still gives an amount of 0.00; only a null rate gives null.
QVariant ServTomPublRules::ValorCPOM(const Dataset& ds, int row) {
    const QVariant rate = ds.valueAt(row, ds.column(kCPOM));
    if (rate.isNull()) return {};
    return ArredValor(rate.toDouble() * Num(ds.valueAt(row, ds.column(kValTot))) / 100);
}

}  // namespace vardo
