/*
 * Maps column names to the labels a person sees in messages, and answers length and multi-line
 * questions about columns. Lookups ignore case: both tables are keyed in lower case and
 * ColumnCaption lowers its argument first. The hand-written register captions win. Otherwise the
 * first entry frame that heads the column supplies the caption, and an unknown column falls back
 * to its own name. Both tables are built once, on first use, as function-local statics.
 */
#include "db/Schema.h"
#include "db/TableDef.h"
#include "entry/EntryFrame.h"
#include "entry/FramesAnual.h"

#include <QHash>

namespace vardo {

namespace {

// The captions of the register columns, as the register form labels them.
// Columns a person never types (type flags, keys of movement rows) keep
// their names.
const QHash<QString, QString>& Captions() {
    // Built on the first call only; C++11 makes initialising a function-local static thread-safe,
    // so concurrent first calls build it once.
    static const QHash<QString, QString> captions = [] {
        const std::pair<const char*, const char*> rows[] = {
            // The declarant.
            {"ctrInscMun", "Inscrição Municipal"},
            {"ctrCNPJCPF", "CNPJ / CPF"},
            {"ctrNome", "Nome Empresarial / Nome"},
            {"ctrEndRua", "Rua, Av., Praça, etc."},
            {"ctrEndNum", "Número"},
            {"ctrEndCompl", "Complemento"},
            {"ctrEndBairro", "Bairro ou Distrito"},
            {"ctrEndCEP", "CEP"},
            {"ctrEndMun", "Município"},
            {"ctrEndUF", "UF"},
            {"ctrEndFone", "Telefone"},
            {"ctrEndEMail", "Correio Eletrônico"},
            {"ctrRespNome", "Nome do Responsável"},
            {"ctrRespCPF", "CPF do Responsável"},
            {"ctrRespRua", "Rua do Responsável"},
            {"ctrRespNum", "Número do Responsável"},
            {"ctrRespCompl", "Complemento do Responsável"},
            {"ctrRespBairro", "Bairro do Responsável"},
            {"ctrRespCEP", "CEP do Responsável"},
            {"ctrRespMun", "Município do Responsável"},
            {"ctrRespUF", "UF do Responsável"},
            {"ctrRespFone", "Telefone do Responsável"},
            {"ctrRespEMail", "Correio Eletrônico do Responsável"},
            {"ctrRespQual", "Qualificação do Responsável"},
            {"ctrAtivEco1", "Código CNAE 1"},
            {"ctrAtivEco2", "Código CNAE 2"},
            {"ctrAtivEco3", "Código CNAE 3"},
            {"ctrAtivEco4", "Código CNAE 4"},
            {"ctrDescAtiv1", "Descrição da Atividade 1"},
            {"ctrDescAtiv2", "Descrição da Atividade 2"},
            {"ctrDescAtiv3", "Descrição da Atividade 3"},
            {"ctrDescAtiv4", "Descrição da Atividade 4"},
            {"ctrAutHigSeg", "Nº Autorização (Limpeza e Segurança)"},
            {"ctrAutCupom", "Nº Autorização (Cupom Fiscal)"},
            {"ctrAutMicEmp", "Nº Autorização (Microempresa)"},
            {"ctrAutImune", "Nº Autorização (Imune/Isenta)"},
            {"ctrAreaFis", "Área Física"},
            {"ctrMesConstME", "Mês de Constituição"},
            {"ctrAnoConstME", "Ano de Constituição"},
            // The person responsible.
            {"ctdCNPJCPF", "CPF / CNPJ"},
            {"ctdCRC", "CRC"},
            {"ctdNome", "Nome / Nome Empresarial"},
            {"ctdEndRua", "Rua, Av., Praça, etc."},
            {"ctdEndNum", "Número"},
            {"ctdEndCompl", "Complemento"},
            {"ctdEndBairro", "Bairro ou Distrito"},
            {"ctdEndCEP", "CEP"},
            {"ctdEndMun", "Município"},
            {"ctdEndUF", "UF"},
            {"ctdEndFone", "Telefone"},
            {"ctdEndEMail", "Correio Eletrônico"},
            // Partners.
            {"qscCNPJCPF", "CPF / CNPJ"},
            {"qscNome", "Nome / Razão Social"},
            {"qscPartic", "Participação (%)"},
            {"qscNumReg", "Número"},
            {"qscOrgao", "Órgão (Sigla)"},
            {"qscForm", "Formação"},
            // Accounts.
            {"ctaCod", "Código da Conta"},
            {"ctaDesc", "Descrição"},
            {"ctaAliq", "Alíquota"},
            // Authorised documents.
            {"dcfEspDoc", "Espécie"},
            {"dcfSerie", "Série"},
            {"dcfAut", "Nº Autorização / Ano"},
            {"dcfInicial", "Nº Inicial"},
            {"dcfFinal", "Nº Final"},
            // Representatives.
            {"repCPF", "CPF"},
            {"repNome", "Nome"},
            {"repCargo", "Cargo / Função"},
            // Takers and providers.
            {"tpsTipo", "Tipo"},
            {"tpsNome", "Nome Empresarial / Nome"},
            {"tpsInscMun", "Inscrição Municipal"},
            {"tpsCNPJCPF", "CNPJ / CPF"},
            // Documents of the entry screens, in the words of their checks.
            {"svpSerDoc", "Série do documento"},
            {"svpNumDoc", "Número do documento"},
            {"svtSerDoc", "Série do documento"},
            {"svtNumDoc", "Número do documento"},
        };
        QHash<QString, QString> h;
        // Keys are lowered so that "ctrInscMun" and "CTRINSCMUN" find the same caption; captions
        // are read as UTF-8 so accented labels survive.
        for (const auto& [column, caption] : rows)
            h.insert(QString::fromLatin1(column).toLower(), QString::fromUtf8(caption));
        return h;
    }();
    return captions;
}

// The other columns a person types are named as the entry screens head
// them ("Alíq.", "Val. Serviço"), so a refusal speaks of what is on screen.
const QHash<QString, QString>& FrameCaptions() {
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        // EntryFrames are walked before AnnualFrames, and the first heading seen for a field is
        // kept, so a field on both gets the EntryFrames heading.
        for (const auto* frames : {&EntryFrames(), &AnnualFrames()})
            for (const EntryFrameDef& d : *frames)
                for (const EntryColumn& c : d.columns) {
                    const QString field = QString::fromLatin1(c.field).toLower();
                    // Example: a heading " Alíq.:" becomes "Alíq."; the text is trimmed first and
                    // then at most one trailing colon is removed.
                    QString caption = QString::fromUtf8(c.caption).trimmed();
                    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
                    // Columns with an empty field name are skipped, and contains keeps the first
                    // heading found for a field.
                    if (!field.isEmpty() && !h.contains(field)) h.insert(field, caption);
                }
        return h;
    }();
    return captions;
}

}  // namespace

// Returns 0 both for a column the table lacks and for any type other than Char and VarChar; for
// text columns the declared size is returned unchanged.
int MaxLength(const TableDef& table, const QString& column) {
    const ColumnDef* c = FindColumn(table, column);
    if (!c || (c->type != ColType::Char && c->type != ColType::VarChar)) return 0;
    return c->size;
}

QString ColumnCaption(const QString& column) {
    const QString key = column.toLower();
    // Register captions are checked first, so they override a frame heading for the same column.
    if (const auto c = Captions().constFind(key); c != Captions().constEnd()) return *c;
    // The fallback is the column as the caller wrote it, in its original case, not the lowered
    // key.
    return FrameCaptions().value(key, column);
}

bool MultiLineColumn(const QString& column) {
    // Only rcbAut, in any letter case, is treated as multi-line.
    return column.compare(QLatin1String("rcbAut"), Qt::CaseInsensitive) == 0;
}

}  // namespace vardo
