/*
 * Asks for a new construction work through Interaction and checks it. PedeNovaObra loops over
 * three questions and filters the two texts the way the dialog's keys would. It turns the kind
 * answer into its letter with TipoMatriculaObra and checks all three with VerificaNovaObra. Only
 * when the checks pass does it read the next free work number from CCivObra.
 */
#include "declaration/NovaObra.h"

#include "Interaction.h"
#include "db/Database.h"
#include "db/Dataset.h"

#include <optional>

namespace vardo {

const char* const kSemObraPergunta = "Deseja abrir declaração sem nenhuma obra cadastrada? ";

int NovoNumeroObra(Database& db, int inscMun) {
    QSqlQuery q = db.exec(QStringLiteral("select distinct escNumSubDecl from CCivObra where "
                                         "ctrInscMun = %1 order by escNumSubDecl")
                              .arg(inscMun));
    // The numbers come sorted and distinct, so the candidate steps past each one it meets: 1, 2, 4
    // give 3. Zero and negatives never match and are passed over, so 0, 1, 2 also gives 3.
    int candidate = 1;
    while (q.next())
        if (q.value(0).toInt() == candidate) ++candidate;
    return candidate;
}

QString FiltraMatriculaObra(const QString& typed) {
    QString out;
    for (QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && out.size() < 17) out += c;
    return out;
}

QString FiltraEnderecoObra(const QString& typed) {
    static const QString refused = QStringLiteral("\n\"'ª°º");
    QString out;
    for (QChar c : typed)
        if (!refused.contains(c) && out.size() < 50) out += c;
    return out;
}

QString TipoMatriculaObra(const QString& typed) {
    const QString t = typed.trimmed().toUpper();
    // A prefix match takes "CEI (INSS)" as well as "CEI". The other three must match whole, so
    // "CPF 123" gives empty and the kind check refuses it.
    if (t == QLatin1String("I") || t.startsWith(QLatin1String("CEI"))) return QStringLiteral("I");
    if (t == QLatin1String("U") || t == QLatin1String("CEU")) return QStringLiteral("U");
    if (t == QLatin1String("F") || t == QLatin1String("CPF")) return QStringLiteral("F");
    if (t == QLatin1String("J") || t == QLatin1String("CNPJ")) return QStringLiteral("J");
    return {};
}

QString VerificaNovaObra(const QString& matricula, const QString& endereco, const QString& tipo) {
    if (matricula.isEmpty()) return QStringLiteral("O número da matrícula da obra é obrigatório.");
    // Text of zeros only, such as "000", counts as zero here.
    if (matricula.toLongLong() == 0)
        return QStringLiteral("O número da matrícula da obra não pode ser zero.");
    if (endereco.isEmpty()) return QStringLiteral("O endereço da obra é obrigatório.");
    if (const QString refusal = CharacterRefusal(QStringLiteral("Endereço"), endereco);
        !refusal.isEmpty())
        return refusal;
    if (tipo.isEmpty())
        return QStringLiteral("É necessário escolher um tipo de identificação de matrícula.");
    return {};
}

PedidoNovaObra PedeNovaObra(Database& db, Interaction& ui, int inscMun, bool primeiraObra) {
    using R = PedidoNovaObra::Resultado;
    // Work 0: the declaration opens with the general part of the construction
    // bookkeeping only.
    const auto semObra = [] {
        return PedidoNovaObra{R::Ok,
                              {0, QStringLiteral("0"), QStringLiteral(" "), QStringLiteral("I")}};
    };
    // Each pass asks all three questions again, so after an error or a No the person answers from
    // the start.
    for (;;) {
        QString matricula, endereco;
        std::optional<QString> tipo;
        const std::optional<QString> m = ui.askText(QStringLiteral("Identificação da obra"));
        if (m) matricula = FiltraMatriculaObra(*m).trimmed();
        // Cancelling one question skips the later ones, so a missing tipo stands for cancelling
        // any of the three.
        const std::optional<QString> e = m ? ui.askText(QStringLiteral("Endereço")) : std::nullopt;
        if (e) endereco = FiltraEnderecoObra(*e).trimmed();
        if (e)
            tipo = ui.askText(
                QStringLiteral("Tipo de identificação da matrícula: CEI (INSS), CEU, CPF ou CNPJ"));
        // When the first question is cancelled, both texts stay empty, so that case counts as
        // giving no work.
        const bool vazia = matricula.isEmpty() && endereco.isEmpty();
        if (!tipo) {  // "&Cancelar"
            if (!primeiraObra || !vazia) return {R::Cancelada, {}};
            if (ui.confirm(QString::fromUtf8(kSemObraPergunta))) return semObra();
            return {R::DeclaracaoCancelada, {}};
        }
        if (primeiraObra && vazia) {
            if (ui.confirm(QString::fromUtf8(kSemObraPergunta))) return semObra();
            continue;  // the dialog stays open
        }
        const QString letra = TipoMatriculaObra(*tipo);
        const QString erro = VerificaNovaObra(matricula, endereco, letra);
        if (!erro.isEmpty()) {
            ui.error(erro);
            continue;
        }
        // The number is read only here, after the checks pass, so a refused or cancelled work
        // costs no query.
        return {R::Ok, {NovoNumeroObra(db, inscMun), matricula, endereco, letra}};
    }
}

}  // namespace vardo
