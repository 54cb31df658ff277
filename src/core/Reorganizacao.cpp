/*
 * Reorganizes the embedded database in stages. It first cleans texts the export cannot carry.
 * Then, holding the database exclusively, it copies the current data, writes a backup archive of
 * the tables and rebuilds the database from that archive. Every failure after the work starts goes
 * through one cleanup lambda before its reason is shown. ReparaTabelas is a separate path: an
 * integrity check, a reindex, and a second check that tells index damage from table damage.
 */
#include "Reorganizacao.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "db/TextTable.h"
#include "db/Upgrade.h"
#include "declaration/OrganizaContas.h"
#include "declaration/Preparacao.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "transmit/CopiaSeguranca.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <map>
#include <optional>
#include <tuple>

namespace vardo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Untouched() {
    return QStringLiteral("O banco de dados atual não foi alterado.");
}

// part completes the sentence; for example, "nas contas de receita" gives "...por problemas nas
// contas de receita."
QString StopText(const Session& s, const QString& part) {
    return QStringLiteral("Não foi possível efetuar a reorganização por problemas ") + part +
           QStringLiteral(".") + kCrLf + kCrLf +
           QStringLiteral(
               "Faça uma CÓPIA COMPACTADA do conteúdo dos diretórios Dados e envie para ") +
           s.settings().supportEmail + QStringLiteral(" relatando o problema.") + kCrLf + kCrLf +
           QStringLiteral(
               "Não faça nenhuma digitação no programa ou envio de declarações até receber nova "
               "versão de sua base de dados.");
}

// Per declaration: whether its account names were cleaned and which of its account codes changed,
// gathered so the user is told once per declaration.
struct Touched {
    bool namesChanged = false;
    QString codes;  // the changed codes, each followed by one blank
};

// The account texts of the chart and of the movements. False (the stop shown)
// when a movement's code had to change or a write failed.
bool CleanAccounts(Session& s) {
    Database& db = s.db();
    Interaction& ui = s.ui();
    bool ok = true;
    // Keyed by (inscMun, compet, seq), so each declaration is reported once and in key order,
    // however many rows touched it.
    std::map<std::tuple<int, int, int>, Touched> declarations;
    try {
        // Movements with no registration are dropped before any cleaning, so the later queries
        // never see them.
        db.exec(QStringLiteral("delete from MovCtaServ where ctrInscMun is null"));
        LimpaColuna(db, QStringLiteral("CtaServ"), QStringLiteral("ctaDesc"),
                    QStringLiteral("1 = 1"));
        LimpaCodigosDoPlano(db, CodigosALimpar::Sujos);

        // Runs before the names are cleaned; afterwards no row would match and the affected
        // declarations would not be known.
        QSqlQuery names =
            db.exec(QStringLiteral("select distinct ctrInscMun, dcmCompet, dcmSeq from MovCtaServ "
                                   "where %1")
                        .arg(TextoALimparSql(QStringLiteral("mcsNomeConta"))),
                    TextoALimparBinds());
        while (names.next())
            declarations[{names.value(0).toInt(), names.value(1).toInt(), names.value(2).toInt()}]
                .namesChanged = true;
        // Closes the result set before the same table is written.
        names.finish();
        LimpaColuna(db, QStringLiteral("MovCtaServ"), QStringLiteral("mcsNomeConta"),
                    QStringLiteral("1 = 1"));

        LimpaCodigosDosMovimentos(
            db, CodigosALimpar::Sujos,
            [&](const DeclarationKey& d, const QString& old, const DbError* falha) {
                // Here a code that cannot be stored stops the reorganization.
                if (falha) throw *falha;
                // Codes accumulate with a trailing blank, so two changed codes A and B give "A B
                // ".
                declarations[{d.inscMun, d.compet, d.seq}].codes += old + QStringLiteral(" ");
                // Any changed code fails the step, yet the walk goes on so that every changed code
                // is collected for the notices below.
                ok = false;  // a sent declaration no longer matches what the authority holds
            });
    } catch (const DbError&) {
        // A write failure ends the cleaning where it stopped, but the declarations already
        // recorded are still reported below.
        ok = false;
    }
    try {
        for (const auto& [d, t] : declarations) {
            const auto [insc, compet, seq] = d;
            const DeclarationKey key{insc, compet, seq};
            // Only declarations with an Escrit row of type RegEsp in situation Enviada get a
            // notice; the others are skipped silently.
            if (db.scalar(QStringLiteral("select count(*) from Escrit where %1 and escTipoEsc = %2 "
                                         "and escSituacao = '%3'")
                              .arg(key.condition())
                              .arg(TipoEsc::RegEsp)
                              .arg(Situacao::Enviada))
                    .toInt() == 0)
                continue;
            const QString last =
                kCrLf + QStringLiteral(
                            " Verifique a necessidade de enviar uma retificadora para "
                            "a competência.");
            // A declaration with changed codes gets the list of those codes; one whose names were
            // only cleaned gets the general notice.
            if (!t.codes.isEmpty())
                ui.inform(QStringLiteral("Atenção: o(s) código(s) de conta ") + t.codes +
                          QStringLiteral(" da inscrição ") + QString::number(insc) +
                          QStringLiteral(" competência ") + QString::number(compet) +
                          QStringLiteral(" está(ão) em desacordo com os padrões da Declaração "
                                         "Eletrônica e deve(m) ser corrigido(s). ") +
                          last);
            else
                ui.inform(QStringLiteral("Atenção: A competência ") + QString::number(compet) +
                          QStringLiteral(" da inscrição ") + QString::number(insc) +
                          QStringLiteral(" continha códigos em desacordo com os padrões da "
                                         "Declaração Eletrônica que foram corrigidos "
                                         "automaticamente. ") +
                          last);
        }
    } catch (const DbError&) {
        ok = false;
    }
    // The stop text comes after all the per-declaration notices.
    if (!ok) ui.error(StopText(s, QStringLiteral("nas contas de receita")));
    return ok;
}

// Step 1: the texts the text export cannot carry.
bool CleanTexts(Session& s) {
    Database& db = s.db();
    CleanTakerNames(db);
    // Taker names are cleaned in every mode; the account, professional and partner cleanups run
    // only in Contrib mode.
    if (s.mode() != OperatingMode::Contrib) return true;
    // CleanAccounts shows its own stop text, so it is not shown again here.
    if (!CleanAccounts(s)) return false;
    if (!CleanProfessionalNames(db)) {
        s.ui().error(StopText(s, QStringLiteral("na Relação de Profissionais")));
        return false;
    }
    if (!CleanPartnerNames(db)) {
        s.ui().error(StopText(s, QStringLiteral("no Cadastro de Sócios")));
        return false;
    }
    return true;
}

QString DamageText(const Session& s, const QString& findings) {
    QStringList lines = findings.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // At most 20 findings are listed. For example, 25 lines show the first 20 followed by "... e
    // mais 5 problema(s)".
    if (lines.size() > 20) {
        const qsizetype more = lines.size() - 20;
        lines = lines.mid(0, 20);
        lines << QStringLiteral("... e mais %1 problema(s)").arg(more);
    }
    return QStringLiteral(
               "A verificação das tabelas encontrou problemas no banco de dados que "
               "não puderam ser reparados:") +
           kCrLf + kCrLf + lines.join(kCrLf) + kCrLf + kCrLf +
           QStringLiteral(
               "Faça uma CÓPIA COMPACTADA do conteúdo do diretório Dados e envie para ") +
           s.settings().supportEmail + QStringLiteral(" relatando o problema.") + kCrLf + kCrLf +
           QStringLiteral(
               "Não faça nenhuma digitação no programa ou envio de declaração até "
               "receber nova versão de sua base de dados.");
}

}  // namespace

Reorganizacao Reorganiza(Session& s, Interaction* progress) {
    Interaction& ui = s.ui();
    // Progress goes to the separate interaction when one is given, otherwise to ui. Messages and
    // questions always go to ui.
    Interaction& bar = progress ? *progress : ui;
    const ProgramHome& home = s.home();
    if (s.refuseInXalm()) return Reorganizacao::Cancelada;
    if (!ui.confirm(QStringLiteral("Este procedimento pode demorar alguns minutos. Confirma?")))
        return Reorganizacao::Cancelada;

    ui.busy(true);
    std::optional<ExclusiveHold> hold;
    // Every failure after busy(true) returns through here. It releases the hold first, then
    // empties Temp/, clears the progress, ends the wait cursor and restarts the session if its
    // database is closed.
    auto failed = [&](const QString& text) {
        hold.reset();
        ClearFolder(home.temp());
        bar.progress(QString(), 0, 0);
        ui.busy(false);
        if (!s.db().isOpen()) s.start();
        if (!text.isEmpty()) ui.error(text);
        return Reorganizacao::Falhou;
    };
    // The empty text is deliberate: CleanTexts has already shown its stop message.
    if (!CleanTexts(s)) return failed({});
    // From the copy to the swap nobody else writes: a row stored after the
    // tables were exported would go with the replaced file.
    hold.emplace(s.db());
    // When another program holds the database, nothing has been changed yet, and the message says
    // so.
    if (!hold->held())
        return failed(BancoNaoDisponivel(s, *hold) + kCrLf + kCrLf +
                      QStringLiteral("Reorganização cancelada. ") + Untouched());

    // CopiaDados and Copias must exist before the copy and the backup are written into them.
    if (!QDir().mkpath(home.copiaDados()) || !QDir().mkpath(home.copias()) ||
        !CopiaDadosAtuais(s, &bar))
        return failed(QStringLiteral("Erro na cópia dos arquivos originais"));

    // The archive written to Copias is both the user's backup and the source the database is
    // rebuilt from below.
    const GravacaoCopia saved = GravaCopiaSeguranca(s.db(), home, home.copias(), &bar);
    switch (saved.falha) {
        case GravacaoCopia::Falha::Nenhuma:
            break;
        case GravacaoCopia::Falha::PastaTrabalho:
            return failed(QStringLiteral("Não foi possível limpar a pasta de trabalho (%1). %2 "
                                         "cancelada.")
                              .arg(QDir::toNativeSeparators(home.temp()), QStringLiteral("Cópia")));
        case GravacaoCopia::Falha::Exportacao:
            return failed(QStringLiteral("Atenção! Ocorreu um erro na exportação das tabelas, e a "
                                         "reorganização não foi executada!") +
                          kCrLf + kCrLf + saved.detail);
        case GravacaoCopia::Falha::Compactacao:
            return failed(QStringLiteral("Atenção! Ocorreu um erro na compactação dos arquivos, e "
                                         "a cópia de segurança não foi executada!") +
                          kCrLf + kCrLf + saved.detail);
    }

    QString falha;
    // The three texts cover a failure to expand the archive, a failure during the rebuild, and
    // success.
    switch (SubstituiEReinicia(
        s, *hold, saved.file, bar,
        {QStringLiteral("Atenção! Ocorreu um erro ao tentar expandir a cópia de segurança. "
                        "Reorganização cancelada."),
         QStringLiteral("Atenção! Ocorreu um erro durante a reorganização do banco de dados, e "
                        "ela não foi executada:"),
         QStringLiteral("Reorganização executada com sucesso!")},
        &falha)) {
        case Substituicao::Falhou:
            return failed(falha);
        // Recarga is returned as it is, without going through the failure cleanup.
        case Substituicao::Recarga:
            return Reorganizacao::Recarga;
        case Substituicao::Substituida:
            break;
    }
    // Only a completed swap counts as reorganized.
    return Reorganizacao::Reorganizada;
}

bool ReparaTabelas(Session& s) {
    if (s.refuseInXalm()) return false;
    Interaction& ui = s.ui();
    Database& db = s.db();
    ui.busy(true);
    QString findings;
    // findings holds what the first check found. after is filled only by the second check and is
    // preferred in the final message.
    const bool healthy = CheckIntegrity(db, &findings);
    // Damage in an index alone goes away when the index is built again from its table.
    bool rebuilt = true;
    try {
        db.exec(QStringLiteral("reindex"));
    } catch (const DbError& e) {
        rebuilt = false;
        // When the reindex fails on a database whose first check found nothing, the engine's text
        // becomes the only finding to show.
        if (findings.isEmpty()) findings = e.engineText();
    }
    QString after;
    // The second check runs only when the first failed and the reindex succeeded. A failed reindex
    // leaves healthyNow equal to healthy.
    const bool healthyNow = healthy || (rebuilt && CheckIntegrity(db, &after));
    ui.busy(false);
    // Three outcomes: clean and reindexed; damaged only in indexes and clean after the reindex;
    // anything else, including a clean check with a failed reindex, is reported as damage.
    if (healthy && rebuilt) {
        ui.inform(
            QStringLiteral("Verificação das tabelas concluída: nenhum problema foi "
                           "encontrado. Os índices das tabelas foram reconstruídos."));
        return true;
    }
    if (healthyNow && rebuilt) {
        ui.inform(
            QStringLiteral("A verificação das tabelas encontrou problemas nos índices, que "
                           "foram reconstruídos. As tabelas estão em ordem agora."));
        return true;
    }
    ui.error(DamageText(s, after.isEmpty() ? findings : after));
    return false;
}

}  // namespace vardo
