/*
 * Rules for the services-provided documents of one bookkeeping, in five screen variants that share
 * the ServPrest table and are told apart by svpTipoReg. Field handlers recompute the tax as the
 * value, rate or base reduction is typed, empty the amounts when a document is marked cancelled,
 * and check the retained tax against the computed tax. onNewRecord numbers the row from a counter
 * that beforeOpen reads, and pre-fills it from the last document posted (held through
 * UltimoDocumentoPrestado), which afterPost updates. beforePost normalises the row, recomputes the
 * tax, runs the variant's checks, then checkDocument.
 */
#include "ServPrestRules.h"

#include "calc/CalculaEscrituracao.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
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

const QString kValServ = QStringLiteral("svpValServ");
const QString kAliq = QStringLiteral("svpImpAliq");
const QString kImposto = QStringLiteral("svpImpValor");
const QString kSTValor = QStringLiteral("svpSTValor");
const QString kSTInsc = QStringLiteral("svpSTInscMun");
const QString kCnpj = QStringLiteral("svpCNPJCPFTom");
const QString kCanc = QStringLiteral("svpDocCanc");
const QString kRBC = QStringLiteral("svpRedBaseCalc");
const QString kReduzido = QStringLiteral("svpImpReduzido");
const QString kCompl = QStringLiteral("svpComplImposto");

// Amounts held as fixed point of four decimals, as the screens compute them.
double Moeda(double x) {
    // Rounds half away from zero at four decimals: 1,23456 becomes 1,2346.
    return double(std::llround(x * 10000.0)) / 10000.0;
}

double Num(const QVariant& v) {
    // A null amount counts as zero.
    return v.isNull() ? 0.0 : v.toDouble();
}

bool OneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

// A small tolerance: the amounts compared were each cut to the cent.
bool Greater(double a, double b) {
    // Two amounts equal to the cent but computed along different paths do not count as one greater
    // than the other.
    return a > b + 1e-9;
}

}  // namespace

double ImpostoDocumento(double valor, double aliquota) {
    // Each operand is rounded to four decimals before the product is taken, then ArredValor rounds
    // the tax: 1000 at 5 gives 50.
    return ArredValor(Moeda(Moeda(valor) * Moeda(aliquota) / 100.0));
}

ImpostoReduzido CalculaImpostoReduzido(double valor, double aliquota, double reducao) {
    ImpostoReduzido r;
    // With value 1000, rate 5 and reduction 20: 1000 × 5 / 100 = 50, and 50 × 20 / 100 = 10 is the
    // reduced tax. The floor is 1000 × 0,02 = 20, so the complement is 10 and the tax is 20.
    r.reduzido = Moeda(Moeda(valor) * Moeda(aliquota) / 100.0 * Moeda(reducao) / 100.0);
    // The tax of a reduced-base document is never below 2 % of its value.
    const double complemento = Moeda(Moeda(valor) * 0.02 - r.reduzido);
    // With a reduction of 60 the reduced tax is 30, above the floor of 20, so the negative
    // complement becomes 0 and the tax is 30.
    r.complemento = complemento > 0 ? complemento : 0.0;
    r.imposto = Moeda(r.reduzido + r.complemento);
    return r;
}

ServPrestRules::ServPrestRules(Interaction& ui, const BookkeepingKey& key,
                               ServPrestVariante variante)
    : m_ui(ui), m_key(key), m_variante(variante), m_last(&UltimoDocumentoPrestado()) {}

// Ordinaria and ReducaoBase share "P", so the register letter alone does not tell those two
// screens apart.
QString ServPrestRules::tipoReg(ServPrestVariante variante) {
    switch (variante) {
        case ServPrestVariante::Ordinaria:
        case ServPrestVariante::ReducaoBase:
            return QStringLiteral("P");
        case ServPrestVariante::SemImposto:
            return QStringLiteral("S");
        case ServPrestVariante::Cupom:
            return QStringLiteral("C");
        case ServPrestVariante::ForaMunicipio:
            return QStringLiteral("M");
    }
    // Reached only for a value outside the enum.
    return {};
}

void ServPrestRules::attach(Dataset& ds) {
    ds.setRules(this);

    ds.setFieldHandler(QStringLiteral("svpSerDoc"),
                       {[](const QString& t) { return SetTextUnica(t); }, {}});
    ds.setFieldHandler(
        kSTInsc, {[](const QString& t) { return Set_Inscricao(t); },
                  [](const QVariant& v, bool editing) { return InscMunGetText(v, editing); }});
    ds.setFieldHandler(
        kCnpj, {[](const QString& t) {
                    const QString digits = SoNumeros(t);
                    return digits.isEmpty() ? QVariant() : QVariant(digits);
                },
                [](const QVariant& v, bool editing) { return CNPJCPFGetText(v, editing); }});
    ds.setFieldHandler(
        kCanc,
        {[this, &ds](const QString& t) -> QVariant {
             // After trimming and in any case, "S"/"SIM" and "N"/"NÃO"/"NAO" are accepted;
             // anything else refuses, and a blank text stores null.
             const QString s = t.trimmed().toUpper();
             if (s.isEmpty()) return QVariant();
             if (s == QLatin1String("S") || s == QLatin1String("SIM")) {
                 // Leaving the column with "S" empties the amounts.
                 ds.setValue(kCanc, QStringLiteral("S"));
                 clearCancelled(ds);
                 return QStringLiteral("S");
             }
             if (s == QLatin1String("N") || s == QStringLiteral("NÃO") || s == QLatin1String("NAO"))
                 return QStringLiteral("N");
             Rejeitar(QLatin1Char('\'') + t + QStringLiteral("' não é um valor válido"));
         },
         [](const QVariant& v, bool editing) {
             const QString s = v.toString().trimmed();
             // While editing, the stored letter shows; otherwise "Sim" or "Não", and anything else
             // shows blank.
             if (editing) return s;
             if (s == QLatin1String("S")) return QStringLiteral("Sim");
             if (s == QLatin1String("N")) return QStringLiteral("Não");
             return QString();
         }});
    // The tax follows the value, the rate and the reduction as they are typed.
    for (const QString& column : {kValServ, kAliq, kRBC})
        ds.setFieldHandler(column, {[this, &ds, column](const QString& t) {
                                        const QVariant v = SetTextGlobal(t);
                                        // calculaImposto reads the row, not the typed text, so the
                                        // value must be written before the tax is computed.
                                        ds.setValue(column, v);
                                        calculaImposto(ds);
                                        return v;
                                    },
                                    {}});
    // The retained-tax check on input exists only on the ordinary screen; the other screens meet
    // the comparison in beforePost.
    if (m_variante == ServPrestVariante::Ordinaria)
        ds.setFieldHandler(kSTValor,
                           {[this, &ds](const QString& t) { return retainedText(ds, t); }, {}});
    if (m_variante == ServPrestVariante::ForaMunicipio)
        ds.setFieldHandler(QStringLiteral("svpUF"), {[](const QString& t) -> QVariant {
                                                         const QString s = t.trimmed().toUpper();
                                                         if (s.isEmpty()) return QVariant();
                                                         // "EXTERIOR" is stored as "EX", which
                                                         // checkTakerElsewhere treats as abroad. Any other
                                                         // text is stored uppercased as typed.
                                                         if (s == QLatin1String("EXTERIOR"))
                                                             return QStringLiteral("EX");
                                                         return s;
                                                     },
                                                     {}});
}

QVariant ServPrestRules::retainedText(Dataset& ds, const QString& text) const {
    // A blank text clears the retained amount rather than refusing it.
    if (text.trimmed().isEmpty()) return QVariant();
    const QVariant v = SetTextGlobal(text);
    // The comparison is with the tax the row holds now, and a null tax counts as 0, so while no
    // tax has been computed any positive retention is refused.
    if (Greater(Num(v), Num(ds.value(kImposto))))
        Rejeitar(QStringLiteral(
            "Valor informado como Imposto Retido por Substituição Tributária não pode ser maior "
            "do que o valor calculado para o imposto devido para o documento fiscal"));
    return v;
}

void ServPrestRules::calculaImposto(Dataset& ds) const {
    // A cancelled row keeps the amounts clearCancelled left in it.
    if (ds.value(kCanc).toString().trimmed() == QLatin1String("S")) return;
    const QVariant valor = ds.value(kValServ);
    const QVariant aliq = ds.value(kAliq);
    switch (m_variante) {
        case ServPrestVariante::SemImposto:
            return;
        case ServPrestVariante::ReducaoBase: {
            const QVariant rbc = ds.value(kRBC);
            // The reduced computation needs a non-zero reduction, a value and a rate. Otherwise
            // the reduced tax and the complement are emptied, and the break falls through to the
            // ordinary tax below.
            if (!rbc.isNull() && rbc.toDouble() != 0 && !valor.isNull() && !aliq.isNull()) {
                const ImpostoReduzido r =
                    CalculaImpostoReduzido(valor.toDouble(), aliq.toDouble(), rbc.toDouble());
                ds.setValue(kReduzido, r.reduzido);
                ds.setValue(kCompl, r.complemento);
                ds.setValue(kImposto, r.imposto);
                return;
            }
            ds.setValue(kReduzido, QVariant());
            ds.setValue(kCompl, QVariant());
            break;
        }
        default:
            break;
    }
    // While the value or the rate is null, the tax keeps whatever it held.
    if (!valor.isNull() && !aliq.isNull())
        ds.setValue(kImposto, ImpostoDocumento(valor.toDouble(), aliq.toDouble()));
}

ServPrestRules::Config ServPrestRules::readConfig(Database& db) const {
    Config c;
    QSqlQuery q =
        db.exec(QStringLiteral("select cfgAliqMaxPerm, cfgAliqCCiv, cfgAliqAgTur from Config"));
    if (q.next()) {
        c.aliqMaxPerm = Num(q.value(0));
        c.aliqCCiv = Num(q.value(1));
        c.aliqAgTur = Num(q.value(2));
    }
    return c;
}

void ServPrestRules::beforeOpen(Dataset& ds) {
    // Read once, when the dataset opens. Each new record then increments it in memory, so a
    // counter at 7 gives the next row the number 8.
    m_counter = ContadorDocumento(ds.db(), m_key, QStringLiteral("ServPrest"));
}

void ServPrestRules::onNewRecord(Dataset& ds) {
    Database& db = ds.db();
    ds.setValue(QStringLiteral("svpTipoReg"), tipoReg(m_variante));
    ds.setValue(QStringLiteral("svpSeqDoc"), ++m_counter);
    if (m_variante == ServPrestVariante::ForaMunicipio) ds.setValue(kCanc, QStringLiteral("N"));
    // The amounts start at zero rather than null.
    for (const QString& column :
         {kValServ, kImposto, kSTValor, QStringLiteral("svpPassAer"), QStringLiteral("svpDiarias")})
        ds.setValue(column, 0.0);

    const UltimoDocumento& last = *m_last;
    ds.setValue(QStringLiteral("svpEspDoc"), last.especie);
    QString serie = last.serie;
    // When the last document had no series but the declarant has its kind registered with the
    // series "UNICA", the new row is pre-filled with "UNICA".
    if (serie.isEmpty() && !last.especie.isNull() &&
        db.scalar(QStringLiteral("select count(*) from DocFisc where ctrInscMun = %1 and "
                                 "dcfEspDoc = %2 and dcfSerie = 'UNICA'")
                      .arg(m_key.inscMun)
                      .arg(last.especie.toInt()))
                .toInt() > 0)
        serie = QStringLiteral("UNICA");
    ds.setValue(QStringLiteral("svpSerDoc"), serie.isEmpty() ? QVariant() : QVariant(serie));
    // The date is carried over only once a document has been posted.
    if (last.lancado) ds.setValue(QStringLiteral("svpDtDoc"), last.data);
    // A construction document takes the construction rate below, never the last one typed.
    if (last.aliquota > 0 &&
        !(m_variante == ServPrestVariante::Ordinaria && m_key.tipoEsc == TipoEsc::CCiv))
        ds.setValue(kAliq, last.aliquota);
    ds.setValue(kCanc, QStringLiteral("N"));

    const int tipo = m_key.tipoEsc;
    // The type's own rate replaces the carried-over one. On the ordinary screen, CCiv and Turismo
    // take Config's rates, and PublProp, PlanoSau and SalBel take AliquotaDoTipo for the
    // competence. On the reduced-base screen, Turismo takes the agency rate. Every other case
    // keeps the last rate.
    if (m_variante == ServPrestVariante::Ordinaria) {
        if (tipo == TipoEsc::CCiv)
            ds.setValue(kAliq, readConfig(db).aliqCCiv);
        else if (tipo == TipoEsc::Turismo)
            ds.setValue(kAliq, readConfig(db).aliqAgTur);
        else if (OneOf(tipo, {TipoEsc::PublProp, TipoEsc::PlanoSau, TipoEsc::SalBel}))
            ds.setValue(kAliq, AliquotaDoTipo(db, tipo, m_key.compet));
    } else if (m_variante == ServPrestVariante::ReducaoBase && tipo == TipoEsc::Turismo) {
        ds.setValue(kAliq, readConfig(db).aliqAgTur);
    }
}

void ServPrestRules::clearCancelled(Dataset& ds) const {
    // The tax screen taxed elsewhere keeps its rate as it is; every other screen zeroes it.
    for (const QString& column : {kValServ, kImposto, kSTValor}) ds.setValue(column, 0.0);
    if (m_variante != ServPrestVariante::ForaMunicipio) ds.setValue(kAliq, 0.0);
    ds.setValue(QStringLiteral("svpNuTiq"), 0);
    for (const QString& column :
         {kSTInsc, kCnpj, QStringLiteral("svpMun"), QStringLiteral("svpUF")})
        ds.setValue(column, QVariant());
    if (m_variante == ServPrestVariante::ReducaoBase) {
        ds.setValue(kReduzido, QVariant());
        ds.setValue(kCompl, QVariant());
    }
}

// Rate, value, taker and substitution of a document that is not cancelled,
// every screen but the one of services taxed elsewhere.
void ServPrestRules::checkOrdinary(Dataset& ds, const Config& cfg, const QString& ownCnpj) {
    const int tipo = m_key.tipoEsc;
    // withTax covers Ordinaria and ReducaoBase. `simples` is the no-tax screen of a SuperSimples
    // bookkeeping only.
    const bool withTax =
        m_variante == ServPrestVariante::Ordinaria || m_variante == ServPrestVariante::ReducaoBase;
    const bool simples =
        m_variante == ServPrestVariante::SemImposto && tipo == TipoEsc::SuperSimples;

    QVariant aliq = ds.value(kAliq);
    // A negative rate is turned positive (‑5 becomes 5) and the tax is recomputed before the
    // ceiling check.
    if (!aliq.isNull() && aliq.toDouble() < 0) {
        ds.setValue(kAliq, std::fabs(aliq.toDouble()));
        calculaImposto(ds);
        aliq = ds.value(kAliq);
    }
    if (Greater(Num(aliq), cfg.aliqMaxPerm))
        Rejeitar(AliquotaAcimaDoMaximo(Num(aliq), cfg.aliqMaxPerm));
    // The rate may stay null for PublProp, Turismo, HigSeg and CCiv.
    if (withTax &&
        !OneOf(tipo, {TipoEsc::PublProp, TipoEsc::Turismo, TipoEsc::HigSeg, TipoEsc::CCiv}) &&
        aliq.isNull())
        Rejeitar(QStringLiteral("Alíquota não informada."));
    if (Num(ds.value(kValServ)) <= 0) Rejeitar(QStringLiteral("Valor do documento inválido"));
    if (m_variante == ServPrestVariante::Cupom && Num(ds.value(QStringLiteral("svpNuTiq"))) <= 0)
        Rejeitar(NaoInformado(QStringLiteral("Número do Tíquete ")));

    const QVariant insc = ds.value(kSTInsc);
    const QString cnpj = ds.value(kCnpj).toString().trimmed();
    if (withTax || simples) {
        // The check runs even when no registration was given, on an empty text.
        if (!ValidaInscMunAmpla(insc.isNull() ? QString() : QString::number(insc.toInt()), true))
            Rejeitar(QStringLiteral("Inscrição Municipal inválida"));
        if (!insc.isNull() && insc.toInt() == m_key.inscMun)
            Rejeitar(
                QStringLiteral("A inscrição municipal do tomador do serviço deve ser "
                               "diferente da inscrição municipal do declarante."));
        if (!insc.isNull()) RecusaInscricaoVedada(insc.toInt());
        // Only a 14-digit number is accepted as the substitute's, so an 11-digit CPF is refused
        // here.
        if (!cnpj.isEmpty() && (cnpj.size() != 14 || !ValidaCNPJCPF(cnpj, false)))
            Rejeitar(QStringLiteral("CNPJ inválido"));
        // The two numbers are compared by their digits only, so punctuation in the stored CNPJ/CPF
        // makes no difference.
        if (!cnpj.isEmpty() && SoNumeros(cnpj) == SoNumeros(ownCnpj))
            Rejeitar(
                QStringLiteral("O CNPJ/CPF do tomador do serviço deve ser diferente do "
                               "CNPJ/CPF do declarante."));
    }

    const double st = Num(ds.value(kSTValor));
    const bool ownExempt = OneOf(tipo, {TipoEsc::HigSeg, TipoEsc::CCiv});
    // A retention above the document's tax is refused on the taxed screens, except for HigSeg and
    // CCiv, and on the coupon screen.
    if (((withTax && !ownExempt) || m_variante == ServPrestVariante::Cupom) &&
        Greater(st, Num(ds.value(kImposto))))
        Rejeitar(
            QStringLiteral("Valor de substituição tributária não pode ser maior do que o "
                           "valor do imposto sob serviço."));
    // The coupon screen, and the no-tax screen outside SuperSimples, stop here.
    if (!withTax && !simples) return;

    const bool identified = !insc.isNull() || !cnpj.isEmpty();
    // The retained amount and the substitute's identification must come together: 10 retained with
    // neither registration nor CNPJ refuses, and so does an identification with 0 retained.
    if ((st > 0 && !identified) || (identified && st <= 0))
        Rejeitar(
            QStringLiteral("Para informar substituição tributária devem ser informados o valor e a "
                           "identificação do substituto (Inscrição Municipal ou CNPJ)."));
    // For a taxed own type with no rate, either a registration or a retention is needed.
    if (withTax && !ownExempt && Num(aliq) <= 0 && insc.isNull() && st <= 0)
        Rejeitar(QStringLiteral(
            "\"Imposto\" e \"Imp. Retido Por Subst. Tributária\" não informados. Para continuar "
            "preencha um deles."));
    // On save, a construction document always takes Config's construction rate, whatever was
    // typed, and its tax is recomputed.
    if (withTax && tipo == TipoEsc::CCiv) {
        ds.setValue(kAliq, cfg.aliqCCiv);
        calculaImposto(ds);
        aliq = ds.value(kAliq);
    }
    if (!insc.isNull() && st <= 0)
        Rejeitar(NaoInformado(QStringLiteral("Valor retido por substituição tributária")));
    // A positive retention identified only by CNPJ on a row with no rate still needs the
    // substitute's registration.
    if (withTax && Num(aliq) <= 0 && insc.isNull() && st > 0)
        Rejeitar(NaoInformado(QStringLiteral("Inscrição Municipal do substituto")));
}

// A service taxed elsewhere carries no own rate or tax; it says where it was
// taxed and, within the country, for whom.
void ServPrestRules::checkTakerElsewhere(Dataset& ds, const QString& ownCnpj) {
    // These are written before any check, so a refused post still leaves the rate emptied and the
    // tax at 0 on the row.
    ds.setValue(kAliq, QVariant());
    ds.setValue(kImposto, 0.0);
    if (Num(ds.value(kValServ)) <= 0) Rejeitar(QStringLiteral("Valor do documento inválido"));
    const QVariant insc = ds.value(kSTInsc);
    if (!insc.isNull() && insc.toInt() == m_key.inscMun)
        Rejeitar(
            QStringLiteral("A inscrição municipal do tomador do serviço deve ser diferente "
                           "da inscrição municipal do declarante."));
    const QString uf = ds.value(QStringLiteral("svpUF")).toString().trimmed();
    if (uf.isEmpty())
        Rejeitar(
            QStringLiteral("Selecione a Unidade da Federação ou EXTERIOR indicando onde o "
                           "serviço foi prestado"));
    // "EX" (abroad) skips every check of the taker's CNPJ/CPF.
    if (uf != QLatin1String("EX")) {
        const QString cnpj = ds.value(kCnpj).toString().trimmed();
        // Validity is checked first; an empty number then gets its own message.
        if (!ValidaCNPJCPF(cnpj, true)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
        if (cnpj.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("CNPJ/CPF")));
        if (SoNumeros(cnpj) == SoNumeros(ownCnpj))
            Rejeitar(
                QStringLiteral("O CNPJ/CPF do tomador do serviço deve ser diferente do "
                               "CNPJ/CPF do declarante."));
    }
    // The municipality is required at home and abroad.
    if (ds.value(QStringLiteral("svpMun")).toString().trimmed().isEmpty())
        Rejeitar(NaoInformado(QStringLiteral("Município")));
}

void ServPrestRules::checkDates(Dataset& ds) {
    const QDate date = ds.value(QStringLiteral("svpDtDoc")).toDate();
    const int compet = m_key.compet;
    // Each variant runs these tests in its own order, and the first one that fails decides the
    // message.
    auto anterior = [&] {
        if (DataAnterior(date, compet))
            Rejeitar(QStringLiteral(
                "Documento de competência anterior não pode ser lançado nesta declaração. Para "
                "lançá-lo, abra uma declaração retificadora para a competência correspondente à "
                "data do documento."));
    };
    auto posterior = [&] {
        if (DataPosterior(date, compet))
            Rejeitar(QStringLiteral(
                "Documento de competência posterior não pode ser lançado nesta declaração."));
    };
    auto limite = [&] {
        // A date more than 12 months past the competence is refused.
        if (DataAlemDoLimite(compet, 12, date))
            Rejeitar(QStringLiteral(
                "Não é permitido lançar datas superiores a um ano da data de competência."));
    };
    // The screen taxed elsewhere never tests for a later competence.
    switch (m_variante) {
        case ServPrestVariante::Ordinaria:
        case ServPrestVariante::ReducaoBase:
            anterior();
            posterior();
            limite();
            break;
        case ServPrestVariante::SemImposto:
        case ServPrestVariante::Cupom:
            limite();
            anterior();
            posterior();
            break;
        case ServPrestVariante::ForaMunicipio:
            limite();
            anterior();
            break;
    }
}

// The fiscal document itself: date, kind, series and number, its month, its
// authorisation and whether it was declared before.
void ServPrestRules::checkDocument(Dataset& ds) {
    if (ds.value(QStringLiteral("svpDtDoc")).isNull())
        Rejeitar(NaoInformado(QStringLiteral("Data do documento")));
    const QVariant kind = ds.value(QStringLiteral("svpEspDoc"));
    if (kind.isNull()) Rejeitar(NaoInformado(QStringLiteral("Espécie de documento")));
    const int especie = kind.toInt();
    // "Outros" needs neither a series nor a number; an NFS-e needs no series.
    const bool outros = especie == EspecieDoc::Outros;
    const bool semSerie = outros || especie == EspecieDoc::NFSE;

    // The series and the number are trimmed, uppercased and written back, with empty stored as
    // null, before their stored text is checked.
    QString serie = ds.value(QStringLiteral("svpSerDoc")).toString().trimmed().toUpper();
    if (!semSerie && serie.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("Série do documento")));
    ds.setValue(QStringLiteral("svpSerDoc"), serie.isEmpty() ? QVariant() : QVariant(serie));
    const QString numero = ds.value(QStringLiteral("svpNumDoc")).toString().trimmed().toUpper();
    if (!outros && numero.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("Número do documento")));
    ds.setValue(QStringLiteral("svpNumDoc"), numero.isEmpty() ? QVariant() : QVariant(numero));
    ds.checkText(QStringLiteral("svpSerDoc"));
    ds.checkText(QStringLiteral("svpNumDoc"));

    checkDates(ds);

    Database& db = ds.db();
    // A number longer than six characters is refused before the authorisation is looked up.
    if (!semSerie &&
        (numero.size() > 6 || !AutorizacaoDocumento(db, m_key.inscMun, especie, numero, serie)))
        Rejeitar(
            QStringLiteral("Documento não autorizado. Tecle ESC para verificar \"Documentos "
                           "Fiscais\" no cadastro do declarante"));

    // The series as it is stored ("1" as "01"), so the duplicate test meets
    // the documents stored before in the same form.
    if (serie.size() == 1) {
        // The padding comes after the authorisation lookup, which therefore sees the series as
        // typed.
        serie.prepend(QLatin1Char('0'));
        ds.setValue(QStringLiteral("svpSerDoc"), serie);
    }

    // Documents of kind "Outros" are never checked for repetition.
    if (outros) return;
    QString extra;
    QVariantList binds;
    if (ds.state() == Dataset::State::Edit) {
        const bool sameKey =
            ds.oldValue(QStringLiteral("svpEspDoc")) == kind &&
            ds.oldValue(QStringLiteral("svpSerDoc")).toString().trimmed() == serie &&
            ds.oldValue(QStringLiteral("svpNumDoc")).toString().trimmed() == numero;
        // An edit that keeps the kind, series and number skips the search.
        if (sameKey) return;
        // The row itself, still stored under its old key, is no repetition.
        extra = QStringLiteral(" and not (%1 and s.svpTipoReg = ? and s.svpSeqDoc = %2)")
                    .arg(m_key.condition(QStringLiteral("s.")))
                    .arg(ds.oldValue(QStringLiteral("svpSeqDoc")).toInt());
        binds << tipoReg(m_variante);
    }
    // The search covers provided documents in the current declaration and in others.
    if (DocumentoRepetido(db, m_key.declaration(), especie, serie, numero,
                          TabelaDocumento::Prestados, extra, binds)
            .count > 0)
        Rejeitar(QStringLiteral(
            "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na "
            "declaração atual ou em outra declaração"));
}

void ServPrestRules::beforePost(Dataset& ds) {
    // Runs first, so that a declaration that cannot be edited refuses before any value of the row
    // is changed.
    ExigeEditavel(ds.db(), m_key);
    if (m_variante == ServPrestVariante::ReducaoBase && ds.value(kRBC).isNull())
        Rejeitar(QStringLiteral("Selecione uma opção RBC."));
    Database& db = ds.db();
    const Config cfg = readConfig(db);
    // The declarant's own CNPJ/CPF, trimmed; it is empty when the declarant's record is missing.
    const QString ownCnpj =
        db.scalar(QStringLiteral("select ctrCNPJCPF from CadContrib where ctrInscMun = %1")
                      .arg(m_key.inscMun))
            .toString()
            .trimmed();

    // A cancelled document skips the value checks, but checkDocument still checks its kind,
    // series, number and dates.
    if (ds.value(kCanc).toString().trimmed() == QLatin1String("S")) {
        clearCancelled(ds);
    } else {
        // Any flag but "S", null included, is stored as "N".
        ds.setValue(kCanc, QStringLiteral("N"));
        calculaImposto(ds);
        if (m_variante == ServPrestVariante::ForaMunicipio)
            checkTakerElsewhere(ds, ownCnpj);
        else
            checkOrdinary(ds, cfg, ownCnpj);
    }
    checkDocument(ds);
}

void ServPrestRules::afterPost(Dataset& ds) {
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
    UltimoDocumento& last = *m_last;
    // Remembered for the next onNewRecord, which carries the date, kind, series and a positive
    // rate over to the new row.
    last.lancado = true;
    last.data = ds.value(QStringLiteral("svpDtDoc")).toDate();
    last.especie = ds.value(QStringLiteral("svpEspDoc"));
    last.serie = ds.value(QStringLiteral("svpSerDoc")).toString().trimmed();
    // A null rate is remembered as 0, and onNewRecord does not carry a rate of 0 over.
    last.aliquota = Num(ds.value(kAliq));
}

void ServPrestRules::beforeDelete(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    // The declaration is reopened before the row is removed.
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

}  // namespace vardo
