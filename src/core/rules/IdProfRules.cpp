/*
 * Enforces the professionals list. attach installs the rules and the CNPJ/CPF field handler, and
 * new rows start as non-partners. beforePost checks, in this order, the partner mark, CNPJ/CPF
 * validity, the name, uniqueness on insert and the formation. beforeDelete refuses partner rows.
 * The partner mark may change only when the key's sequence is rectifying.
 */
#include "rules/IdProfRules.h"

#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

namespace vardo {

const char* const kSocioPeloCadastro =
    "Para alterar os dados dos sócios, utilize o cadastro de declarantes.";

const char* const kSocioNaoExcluivel =
    "Nesta tela só é permitido excluir profissionais. Para excluir um sócio, abra a tela de "
    "informações do declarante e acerte o quadro societário.";

namespace {
const QString kCNPJ = QStringLiteral("prfCNPJCPF");
const QString kSocio = QStringLiteral("prfSocio");
const QString kJaExiste = QStringLiteral("Já existe registro com este CNPJ/CPF");

// A partner is marked "V"; anything else, including the "F" new rows get, counts as not a partner.
bool Socio(const QVariant& v) {
    return v.toString().trimmed() == QLatin1String("V");
}
}  // namespace

bool SocioEditavel(const BookkeepingKey& key) {
    return IsRectifying(key.seq);
}

void IdProfRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFieldHandler(
        kCNPJ, {[](const QString& t) {
                    // A blank CNPJ/CPF is stored as null, otherwise as the trimmed text.
                    const QString s = t.trimmed();
                    return s.isEmpty() ? QVariant() : QVariant(s);
                },
                [](const QVariant& v, bool editing) { return CNPJCPFGetText(v, editing); }});
}

void IdProfRules::onNewRecord(Dataset& ds) {
    ds.setValue(kSocio, QStringLiteral("F"));
}

void IdProfRules::beforePost(Dataset& ds) {
    LancamentoRules::beforePost(ds);
    // What the register says of a partner is not changed here: the row goes
    // back to what it was.
    if (!SocioEditavel(m_key) && (Socio(ds.value(kSocio)) || (ds.state() == Dataset::State::Edit &&
                                                              Socio(ds.oldValue(kSocio))))) {
        ds.cancel();
        Rejeitar(QString::fromUtf8(kSocioPeloCadastro));
    }
    const QString typed = ds.value(kCNPJ).toString();
    if (!ValidaCNPJCPF(typed, false)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
    // The number is stored as digits only after it passes validation, so the duplicate query below
    // compares digits.
    const QString cnpj = SoNumeros(typed);
    ds.setValue(kCNPJ, cnpj);

    const QString nome = ds.value(QStringLiteral("prfNome")).toString().trimmed();
    if (nome.isEmpty()) Rejeitar(NaoInformado(QStringLiteral("Nome do profissional")));
    ds.setValue(QStringLiteral("prfNome"), nome);

    // The duplicate count runs only on insert. A number changed during an edit to one already
    // listed is caught by onPostError from the duplicate-key error.
    if (ds.state() == Dataset::State::Insert &&
        ds.db().count(QStringLiteral("select count(*) from IdProf where ") + m_key.condition() +
                          QStringLiteral(" and prfCNPJCPF = ?"),
                      {cnpj}) > 0)
        Rejeitar(kJaExiste);
    // Formation is checked last, after the CNPJ/CPF and name have been written back.
    if (Blank(ds.value(QStringLiteral("prfForm"))))
        Rejeitar(NaoInformado(QStringLiteral("Formação")));
}

void IdProfRules::beforeDelete(Dataset& ds) {
    // The partner check runs before the base rules' beforeDelete.
    if (!SocioEditavel(m_key) && Socio(ds.value(kSocio)))
        Rejeitar(QString::fromUtf8(kSocioNaoExcluivel));
    LancamentoRules::beforeDelete(ds);
}

QString IdProfRules::onPostError(Dataset&, const DbError& e) {
    // A professional's number corrected to one the list already holds.
    return e.isDuplicateKey() ? kJaExiste : QString();
}

}  // namespace vardo
