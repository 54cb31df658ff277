/*
 * Checks and tidies the declarant's register row (CadContrib), its responsible party (ContResp)
 * and its tax-office representatives (RepresOrgFaz) as they are entered. It also deletes a
 * declarant and checks whether its register is complete. Each rules class's attach installs itself
 * on a dataset, filters the dataset to one municipal registration and sets handlers that turn
 * typed text into stored values. beforePost then validates the row, and after successful checks
 * CadContrib and ContResp call ReopenDeclarant. CheckRegisterComplete posts the stored rows again
 * through these same rules, then checks service rates and the partners table, returning the first
 * problem with the tab that shows it.
 */
#include "CadContribRules.h"

#include "Rejection.h"
#include "db/TableCatalogue.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

namespace vardo {

// Raised by DeleteDeclarant when any DclMensal or DclAnual row carries the declarant's
// registration.
const char* const kDeclarantHasDeclarations =
    "O contribuinte atual possui declarações no banco de dados, por isso não é possível excluí-lo.";

namespace {

// Trims a text field in place and answers whether it is empty.
bool TrimmedEmpty(Dataset& ds, const QString& column) {
    // A null value counts as empty. A value that trimming changes is written back, with all-blank
    // text stored as null, so "  Rua A " is posted as "Rua A".
    const QVariant v = ds.value(column);
    if (v.isNull()) return true;
    const QString t = v.toString().trimmed();
    if (t != v.toString()) ds.setValue(column, t.isEmpty() ? QVariant() : QVariant(t));
    return t.isEmpty();
}

// Typed text is stored as typed, or as null when empty. The digits are stripped only in
// beforePost, once the number is valid. Display goes through CNPJCPFGetText, which is told whether
// the field is being edited.
FieldHandler CnpjHandler() {
    return {[](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); },
            [](const QVariant& v, bool editing) { return CNPJCPFGetText(v, editing); }};
}

FieldHandler CepHandler() {
    return {[](const QString& t) { return CEPSetText(t); },
            [](const QVariant& v, bool) { return CEPGetText(v); }};
}

// No establishment covers a thousand square kilometres: a larger area is a
// slip (cents typed as metres, a digit held down), not a premises.
constexpr double kMaiorAreaFisica = 1e9;

// Only the set-text side is given: the typed number is normalized, and a blank result is stored as
// null.
FieldHandler FoneHandler() {
    return {[](const QString& t) {
                const QString n = NormalizaTelefone(t);
                return n.trimmed().isEmpty() ? QVariant() : QVariant(n);
            },
            {}};
}

// True for any count above zero. Typed values travel as binds, while integer registrations are
// formatted into the SQL by the callers.
bool Exists(Database& db, const QString& sql, const QVariantList& binds) {
    return db.scalar(sql, binds).toInt() > 0;
}

}  // namespace

// Text that already holds a parenthesis is returned unchanged. So is text with any character other
// than digits, spaces, hyphens and dots. Example: "051 3333-4444" gives the digits 05133334444;
// dropping the 0 leaves 10 digits, and the result is "(51)3333-4444", where the middle part is
// mid(2, 10-6) = "3333". With 11 digits the middle part takes 5, as in "(51)99999-8888".
QString NormalizaTelefone(const QString& text) {
    if (text.contains(QLatin1Char('('))) return text;
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += c;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return text;
    }
    // Area codes never start with 0: a leading 0 is the long-distance prefix.
    if (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    // Area code plus an 8-digit line or a 9-digit mobile; a number without its
    // area code is left for the checks to refuse rather than guessed at.
    if (digits.size() != 10 && digits.size() != 11) return text;
    return QStringLiteral("(%1)%2-%3")
        .arg(digits.left(2), digits.mid(2, digits.size() - 6), digits.right(4));
}

// Built once on first call: the 27 state codes in alphabetical order, which UFSetText checks
// against.
const QStringList& SiglasUF() {
    static const QStringList ufs{
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AM"), QStringLiteral("AP"),
        QStringLiteral("BA"), QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"),
        QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MG"), QStringLiteral("MS"),
        QStringLiteral("MT"), QStringLiteral("PA"), QStringLiteral("PB"), QStringLiteral("PE"),
        QStringLiteral("PI"), QStringLiteral("PR"), QStringLiteral("RJ"), QStringLiteral("RN"),
        QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("RS"), QStringLiteral("SC"),
        QStringLiteral("SE"), QStringLiteral("SP"), QStringLiteral("TO")};
    return ufs;
}

// The text is trimmed and uppercased before the check, so " rs " is stored as "RS". Blank text is
// stored as null. An unknown code is refused, and the message quotes the trimmed text as typed.
QVariant UFSetText(const QString& text) {
    const QString uf = text.trimmed().toUpper();
    if (uf.isEmpty()) return QVariant();
    if (!SiglasUF().contains(uf))
        Rejeitar(QStringLiteral("\"%1\" não é uma UF válida: informe a sigla de uma das 27 "
                                "unidades da federação (AC a TO).")
                     .arg(text.trimmed()));
    return uf;
}

// Blank input stays null and passes. A parsed value below 0 or above kMaiorAreaFisica is refused.
QVariant AreaFisicaSetText(const QString& text) {
    const QVariant area = SetTextGlobal(text);
    if (!area.isNull() && (area.toDouble() < 0 || area.toDouble() > kMaiorAreaFisica))
        Rejeitar(
            QStringLiteral("Área física inválida: informe a área em metros quadrados, de 0 "
                           "a 1.000.000.000."));
    return area;
}

// Values 0 to 12 are accepted. The message names 1 to 12 because 0 is kept only as "no month".
QVariant MesConstMESetText(const QString& text) {
    const QVariant mes = InteiroSetText(text);
    // 0, the value of a new declarant, stands for no month.
    if (!mes.isNull() && (mes.toDouble() < 0 || mes.toDouble() > 12))
        Rejeitar(QStringLiteral("Mês de constituição inválido: informe um mês de 1 a 12."));
    return mes;
}

// The filter pins the dataset to one declarant's row. Both CEP columns share the same handler, and
// the registration column displays through InscMunGetText with the editing flag.
void CadContribRules::attach(Dataset& ds, int inscMun) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), inscMun}});
    ds.setFieldHandler(
        QStringLiteral("ctrInscMun"),
        {[](const QString& t) { return Set_Inscricao(t); },
         [](const QVariant& v, bool editing) { return InscMunGetText(v, editing); }});
    ds.setFieldHandler(QStringLiteral("ctrCNPJCPF"), CnpjHandler());
    ds.setFieldHandler(QStringLiteral("ctrEndCEP"), CepHandler());
    ds.setFieldHandler(QStringLiteral("ctrRespCEP"), CepHandler());
    ds.setFieldHandler(QStringLiteral("ctrEndFone"), FoneHandler());
    ds.setFieldHandler(QStringLiteral("ctrEndUF"),
                       {[](const QString& t) { return UFSetText(t); }, {}});
    ds.setFieldHandler(QStringLiteral("ctrAreaFis"),
                       {[](const QString& t) { return AreaFisicaSetText(t); }, {}});
    ds.setFieldHandler(QStringLiteral("ctrMesConstME"),
                       {[](const QString& t) { return MesConstMESetText(t); }, {}});
}

// New rows take a default municipality and state, "V" for changed data and for having a plan of
// accounts, a zero balance, and month 0. All twenty bookkeeping-kind flags start as "F", so
// TemTipoEscrituracao finds none until one is ticked.
void CadContribRules::onNewRecord(Dataset& ds) {
    // A new row starts without a registration number; the filter's 0 is not one.
    ds.setValue(QStringLiteral("ctrInscMun"), QVariant());
    ds.setValue(QStringLiteral("ctrEndMun"), QStringLiteral("Quelmar"));
    ds.setValue(QStringLiteral("ctrEndUF"), QStringLiteral("RS"));
    ds.setValue(QStringLiteral("ctrDadosAlt"), QStringLiteral("V"));
    ds.setValue(QStringLiteral("ctrAtivServ"), QVariant());
    ds.setValue(QStringLiteral("ctrSaldoComp"), 0.0);
    for (int t = 1; t <= 20; ++t)
        ds.setValue(QLatin1String(Escrit(t).flagColumn), QStringLiteral("F"));
    ds.setValue(QStringLiteral("ctrTemPlCtas"), QStringLiteral("V"));
    ds.setValue(QStringLiteral("ctrMesConstME"), 0);
}

// Every problem is gathered and refused together by rejectIfAny. Trimming, digit stripping and the
// phone and e-mail rewrites are written to the row before that call, so they remain in the buffer
// even when the post is refused.
void CadContribRules::beforePost(Dataset& ds) {
    ListaDeErros erros;
    const QVariant insc = ds.value(QStringLiteral("ctrInscMun"));
    if (insc.isNull() || insc.toInt() == 0) {
        erros.add(NaoInformado(QStringLiteral("Inscrição Municipal")));
    } else {
        // The stored number is checked as text, e.g. 12345 becomes "12345". It passes if either
        // the standard or the wider registration check accepts it.
        const QString text = QString::number(insc.toInt());
        if (!ValidaInscMun(text, false) && !ValidaInscMunAmpla(text, false))
            erros.add(QStringLiteral("Inscrição Municipal inválida"));
    }
    if (TrimmedEmpty(ds, QStringLiteral("ctrNome")))
        erros.add(NaoInformado(QStringLiteral("Nome")));

    if (TrimmedEmpty(ds, QStringLiteral("ctrCNPJCPF"))) {
        erros.add(NaoInformado(QStringLiteral("CNPJ/CPF")));
    } else {
        const QString cnpj = ds.value(QStringLiteral("ctrCNPJCPF")).toString();
        const QString digits = SoNumeros(cnpj);
        // A number of all zeros stands for a declarant without one.
        const bool zero = digits.isEmpty() || digits.toULongLong() == 0;
        if (!zero) {
            if (!ValidaCNPJCPF(cnpj, false) || TodosIguais(cnpj)) {
                erros.add(QStringLiteral("CNPJ/CPF inválido"));
            } else {
                // The bare digits are stored only once the number is valid. The duplicate search
                // runs only on insert, so editing an existing row never finds itself.
                ds.setValue(QStringLiteral("ctrCNPJCPF"), digits);
                if (ds.state() == Dataset::State::Insert &&
                    Exists(ds.db(),
                           QStringLiteral("select count(*) from CadContrib where ctrCNPJCPF = ?"),
                           {digits}))
                    erros.add(QStringLiteral("Já existe registro com este CNPJ/CPF"));
            }
        }
    }
    // Column and caption pairs; each blank column adds a "not informed" message with its caption.
    const std::pair<const char*, const char*> address[] = {
        {"ctrEndRua", "Logradouro do endereço"}, {"ctrEndNum", "Número do endereço"},
        {"ctrEndCEP", "CEP do endereço"},        {"ctrEndMun", "Município do endereço"},
        {"ctrEndUF", "UF do endereço"},
    };
    for (const auto& [column, caption] : address)
        if (TrimmedEmpty(ds, QLatin1String(column)))
            erros.add(NaoInformado(QString::fromUtf8(caption)));
    // The phone is normalized before ValidaTelefone sees it, and its result replaces the field,
    // with empty stored as null. The e-mail below follows the same pattern.
    const QString fone = ValidaTelefone(
        NormalizaTelefone(ds.value(QStringLiteral("ctrEndFone")).toString()), QString(), erros);
    ds.setValue(QStringLiteral("ctrEndFone"), fone.isEmpty() ? QVariant() : QVariant(fone));
    const QString mail =
        ValidaEMail(ds.value(QStringLiteral("ctrEndEMail")).toString(), QString(), erros);
    ds.setValue(QStringLiteral("ctrEndEMail"), mail.isEmpty() ? QVariant() : QVariant(mail));
    erros.rejectIfAny();
    // Reached only when rejectIfAny did not throw; the declarant is then reopened through
    // ReopenDeclarant.
    if (!insc.isNull()) ReopenDeclarant(ds.db(), m_ui, insc.toInt());
}

// A duplicate key on post means the registration number was already stored; any other error gives
// an empty text.
QString CadContribRules::onPostError(Dataset&, const DbError& e) {
    return e.isDuplicateKey() ? QStringLiteral("Esta Inscrição Municipal já foi incluída.")
                              : QString();
}

// The responsible party's rows are scoped by m_inscMun, the registration the rules were built
// with.
void ContRespRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun}});
    ds.setFieldHandler(QStringLiteral("ctdCNPJCPF"), CnpjHandler());
    ds.setFieldHandler(QStringLiteral("ctdEndCEP"), CepHandler());
    ds.setFieldHandler(QStringLiteral("ctdEndFone"), FoneHandler());
}

// Same shape as the declarant's check, but every message ends in the suffix. Here an all-zero
// number has no exemption and goes straight to validation. The duplicate search is scoped to this
// declarant.
void ContRespRules::beforePost(Dataset& ds) {
    const QString suffix = QStringLiteral(": do Responsável");
    ListaDeErros erros;
    if (TrimmedEmpty(ds, QStringLiteral("ctdCNPJCPF"))) {
        erros.add(NaoInformado(QStringLiteral("CNPJ/CPF do Responsável")));
    } else {
        const QString cnpj = ds.value(QStringLiteral("ctdCNPJCPF")).toString();
        if (!ValidaCNPJCPF(cnpj, false) || TodosIguais(cnpj)) {
            erros.add(QStringLiteral("CNPJ/CPF inválido") + suffix);
        } else {
            const QString digits = SoNumeros(cnpj);
            ds.setValue(QStringLiteral("ctdCNPJCPF"), digits);
            if (ds.state() == Dataset::State::Insert &&
                Exists(ds.db(),
                       QStringLiteral(
                           "select count(*) from ContResp where ctrInscMun = %1 and ctdCNPJCPF = ?")
                           .arg(m_inscMun),
                       {digits}))
                erros.add(QStringLiteral("Já existe registro com este CNPJ/CPF") + suffix);
        }
    }
    const std::pair<const char*, const char*> fields[] = {
        {"ctdNome", "Nome do Responsável"},
        {"ctdEndRua", "Logradouro do endereço do Responsável"},
        {"ctdEndNum", "Número do endereço do Responsável"},
        {"ctdEndCEP", "CEP do endereço do Responsável"},
        {"ctdEndMun", "Município do endereço do Responsável"},
        {"ctdEndUF", "UF do endereço do Responsável"},
    };
    for (const auto& [column, caption] : fields)
        if (TrimmedEmpty(ds, QLatin1String(column)))
            erros.add(NaoInformado(QString::fromUtf8(caption)));
    const QString fone = ValidaTelefone(
        NormalizaTelefone(ds.value(QStringLiteral("ctdEndFone")).toString()), suffix, erros);
    ds.setValue(QStringLiteral("ctdEndFone"), fone.isEmpty() ? QVariant() : QVariant(fone));
    const QString mail =
        ValidaEMail(ds.value(QStringLiteral("ctdEndEMail")).toString(), suffix, erros);
    ds.setValue(QStringLiteral("ctdEndEMail"), mail.isEmpty() ? QVariant() : QVariant(mail));
    erros.rejectIfAny();
    ReopenDeclarant(ds.db(), m_ui, m_inscMun);
}

void RepresOrgFazRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun}});
    ds.setFieldHandler(QStringLiteral("repCPF"), CnpjHandler());
}

// Unlike the other two rules, this one stops at the first problem. The CPF is checked first, even
// when blank, then the name, then the position, then duplicates on insert.
void RepresOrgFazRules::beforePost(Dataset& ds) {
    const QString cpf = ds.value(QStringLiteral("repCPF")).toString();
    if (!ValidaCNPJCPF(cpf, false)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
    ds.setValue(QStringLiteral("repCPF"), SoNumeros(cpf));
    if (TrimmedEmpty(ds, QStringLiteral("repNome"))) Rejeitar(NaoInformado(QStringLiteral("Nome")));
    if (TrimmedEmpty(ds, QStringLiteral("repCargo")))
        Rejeitar(NaoInformado(QStringLiteral("Cargo")));
    if (ds.state() == Dataset::State::Insert &&
        Exists(
            ds.db(),
            QStringLiteral("select count(*) from RepresOrgFaz where ctrInscMun = %1 and repCPF = ?")
                .arg(m_inscMun),
            {SoNumeros(cpf)}))
        Rejeitar(QStringLiteral("Já existe registro com este CNPJ/CPF"));
}

// Refused while the declarant has any monthly or annual declaration. Otherwise every catalogue
// table flagged declarantRegister loses the declarant's rows, walked from the last catalogue entry
// to the first, inside one transaction that is committed only after every delete.
void DeleteDeclarant(Database& db, int inscMun) {
    const int declarations = db.scalar(QStringLiteral("select (select count(*) from DclMensal "
                                                      "where ctrInscMun = %1) + (select count(*) "
                                                      "from DclAnual where ctrInscMun = %1)")
                                           .arg(inscMun))
                                 .toInt();
    if (declarations > 0) Rejeitar(QString::fromUtf8(kDeclarantHasDeclarations));
    Transaction tx(db);
    const auto& catalogue = TableCatalogue();
    for (auto it = catalogue.rbegin(); it != catalogue.rend(); ++it)
        if (it->declarantRegister)
            db.exec(QStringLiteral("delete from %1 where  ctrInscMun = %2")
                        .arg(QLatin1String(it->name))
                        .arg(inscMun));
    tx.commit();
}

}  // namespace vardo

namespace vardo {

// Opens the dataset, edits its row or appends one when there is none, and posts it, so the
// attached rules' beforePost runs over the stored data. A Rejection cancels the edit and returns
// its message, and nullopt means the post went through. Other exceptions pass on to the caller.
std::optional<QString> PostAgain(Dataset& ds) {
    try {
        ds.open();
        if (ds.rowCount() == 0)
            ds.append();
        else
            ds.edit();
        ds.post();
    } catch (const Rejection& r) {
        ds.cancel();
        return r.message();
    }
    return std::nullopt;
}

// Checks run in a fixed order and the first failure wins: declarant row, responsible row, service
// accounts without a rate, then the partners table only for a professional society or an
// accounting office. These are real posts, so normalized values are stored and the declarant may
// be reopened along the way.
std::optional<RegisterProblem> CheckRegisterComplete(Database& db, Interaction& ui, int inscMun) {
    const auto postThrough = PostAgain;
    {
        Dataset ds(db, QStringLiteral("CadContrib"));
        CadContribRules rules(ui);
        rules.attach(ds, inscMun);
        if (auto m = postThrough(ds))
            return RegisterProblem{*m, QStringLiteral("Dados do Declarante")};
    }
    {
        Dataset ds(db, QStringLiteral("ContResp"));
        ContRespRules rules(ui, inscMun);
        rules.attach(ds);
        if (auto m = postThrough(ds)) return RegisterProblem{*m, QStringLiteral("Responsável")};
    }
    if (db.scalar(QStringLiteral(
                      "select count(*) from CtaServ where ctrInscMun = %1 and ctaAliq is null")
                      .arg(inscMun))
            .toInt() > 0)
        return RegisterProblem{
            QStringLiteral("Existem contas de serviços cuja alíquota não foi informada"),
            QStringLiteral("Contas de Receitas")};

    QSqlQuery types =
        db.exec(QStringLiteral(
                    "select ctrEscSocProf, ctrEscEscrContSN from CadContrib where ctrInscMun = %1")
                    .arg(inscMun));
    // When no row is found, next() fails and isValid() is false. Both flags are then false, and
    // the check ends with no problem.
    const bool society = types.next() && types.value(0).toString().trimmed() == QLatin1String("V");
    const bool office =
        types.isValid() && types.value(1).toString().trimmed() == QLatin1String("V");
    if (!society && !office) return std::nullopt;
    const QString partnersTab = QStringLiteral("Quadro Societário");
    const int partners =
        db.scalar(QStringLiteral("select count(*) from QuadSoc where ctrInscMun = %1").arg(inscMun))
            .toInt();
    // An office needs at least one partner. A society needs at least two, each with a formation
    // filled in. A declarant flagged as both must meet both rules.
    if (office && partners < 1)
        return RegisterProblem{QStringLiteral("Escritório de contabilidade deve ter no mínimo um "
                                              "sócio ou profissional relacionado."),
                               partnersTab};
    if (society) {
        if (partners < 2)
            return RegisterProblem{
                QStringLiteral("A sociedade de profissionais deve conter no mínimo dois sócios ou "
                               "profissionais relacionados."),
                partnersTab};
        if (db.scalar(
                  QStringLiteral(
                      "select count(*) from QuadSoc where ctrInscMun = %1 and (qscForm is null or "
                      "trim(qscForm) = '')")
                      .arg(inscMun))
                .toInt() > 0)
            return RegisterProblem{QStringLiteral("Formação do sócio deve ser informada."),
                                   partnersTab};
    }
    // Compared as written with two decimals, so 33,33 + 33,33 + 33,34 is exactly 100.
    const double total =
        db.scalar(QStringLiteral(
                      "select coalesce(sum(qscPartic), 0) from QuadSoc where ctrInscMun = %1")
                      .arg(inscMun))
            .toDouble();
    // FormatFloat writes a comma decimal, so a total of 99.5 gives "99,50", and the message
    // reports "99,50%".
    const QString written = FormatFloat(QStringLiteral("0.00"), total);
    if (written != QLatin1String("100,00"))
        return RegisterProblem{
            QStringLiteral(
                "Soma das participações societárias deve ser de %1. Percentuais informados "
                "somam %2%3.")
                .arg(QStringLiteral("100%"), written, QStringLiteral("%")),
            partnersTab};
    return std::nullopt;
}

}  // namespace vardo

namespace vardo {

// The four CNAE columns are trimmed. Any non-empty code that repeats is refused. A service
// activity is required when any of the first three codes is filled; the fourth alone does not
// require one.
void CheckActivityCodes(const Dataset& declarant) {
    QString codes[4];
    for (int i = 0; i < 4; ++i)
        codes[i] = declarant.value(QStringLiteral("ctrAtivEco%1").arg(i + 1)).toString().trimmed();
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (!codes[a].isEmpty() && codes[a] == codes[b])
                Rejeitar(QStringLiteral("Um dos códigos de CNAE está duplicado."));
    const bool anyOfThree = !codes[0].isEmpty() || !codes[1].isEmpty() || !codes[2].isEmpty();
    if (anyOfThree && declarant.value(QStringLiteral("ctrAtivServ")).isNull())
        Rejeitar(QStringLiteral("Você deve selecionar uma das atividades de serviço."));
}

// Answers true at the first of the twenty flags that holds "V".
bool TemTipoEscrituracao(const Dataset& declarant) {
    for (int t = 1; t <= 20; ++t)
        if (declarant.value(QLatin1String(Escrit(t).flagColumn)).toString() == QLatin1String("V"))
            return true;
    return false;
}

// Refuses when no bookkeeping kind is flagged.
void CheckTipoEscrituracao(const Dataset& declarant) {
    if (!TemTipoEscrituracao(declarant))
        Rejeitar(QStringLiteral(
            "É necessário informar o(s) tipo(s) de escrituração que serão utilizados."));
}

}  // namespace vardo
