/*
 * Rules for construction works: CCivObra rows, one per sub-declaration of a CCiv bookkeeping,
 * together with the actions of the works screen. The predicates read the current row, and
 * AbasDaObra keeps the tabs that fit a work's qualification and deduction kind. CCivObraRules
 * installs field handlers in which the qualification sets the deduction kind and the deduction
 * kind clears the estimate percentage. The same handlers check dates, and the declaration is
 * reopened after each post. On entry, AlinhaDadosIniciais compares each work's initial data with
 * its latest first declaration. Inclusion, deletion and change each run in one transaction, and
 * their screen versions ask and confirm first.
 */
#include "rules/CCivObraRules.h"

#include "Interaction.h"
#include "Session.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/NovaObra.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace vardo {

namespace {

// The texts are UTF-8 literals with accents.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Booleans are stored as "V" and "F".
QString Flag(bool on) {
    return on ? QStringLiteral("V") : QStringLiteral("F");
}

// -1 stands for no qualification chosen.
int Qualif(const Dataset& obra) {
    const QVariant q = obra.value(QStringLiteral("obrQualif"));
    return q.isNull() ? -1 : q.toInt();
}

// The rejection carries the column, so it is tied to that field.
[[noreturn]] void Recusa(const Dataset& obra, const QString& message, const char* column) {
    throw ColumnRejection(message, obra.column(QLatin1String(column)));
}

// A kind other than the estimate takes no percentage.
void SegueDeducao(Dataset& obra, const QString& tipoDed) {
    if (tipoDed != DeducaoObra::Estimada) obra.setValue(QStringLiteral("obrPercEstim"), 0.0);
}

// The parser's own rejection is swallowed, so every bad date, unparsable or invalid, gets this one
// message.
QVariant DataDaObra(const QString& text) {
    QVariant v;
    try {
        v = DataSetText(text);
    } catch (const Rejection&) {
    }
    if (!v.toDate().isValid()) Rejeitar(U("A data digitado não é uma data válida."));
    return v;
}

// Four decimals for the CUB values; null shows as empty. The bool is not used.
QString QuatroDecimais(const QVariant& v, bool) {
    return v.isNull() ? QString() : FormatFloat(QStringLiteral("#,0.0000"), v.toDouble());
}

const char* const kErroInclusao =
    "Atenção! Houve um erro durante a inclusão de registros no banco de dados e não foi possível "
    "incluir a nova obra.Reinicie o programa e, se o erro ocorrer novamente, entre em contato com "
    "o serviço de apoio da Prefeitura para obter ajuda na resolução deste problema.";

}  // namespace

bool ObraGeral(const Dataset& obra) {
    // Sub-declaration 0 is the general part. Every predicate here answers false when there is no
    // current row.
    return obra.current() >= 0 && obra.value(QStringLiteral("escNumSubDecl")).toInt() == 0;
}

bool ObraDeIncorporacao(const Dataset& obra) {
    return obra.current() >= 0 && Qualif(obra) == QualifObra::Incorporador;
}

// Marked as the first declaration and not in a complementary sequence.
bool PrimeiraDeclaracaoObra(const Dataset& obra) {
    return obra.current() >= 0 &&
           obra.value(QStringLiteral("obrPrimDecl")).toString().trimmed() == QLatin1String("V") &&
           !IsComplementary(obra.value(QStringLiteral("dcmSeq")).toInt());
}

bool CreditoDaObraEditavel(const Dataset& obra) {
    if (obra.current() < 0) return false;
    const int seq = obra.value(QStringLiteral("dcmSeq")).toInt();
    // A rectifying declaration may always change the credit. Otherwise it may only when the
    // declarant has no CCiv bookkeeping of an earlier competence.
    if (IsRectifying(seq)) return true;
    return obra.db().count(
               QStringLiteral("select count(*) from Escrit where ctrInscMun = ? and escTipoEsc = "
                              "%1 and dcmCompet < ?")
                   .arg(TipoEsc::CCiv),
               {obra.value(QStringLiteral("ctrInscMun")),
                obra.value(QStringLiteral("dcmCompet"))}) == 0;
}

bool ObraEditavel(const Dataset& obra) {
    if (obra.current() < 0) return false;
    const QString state =
        obra.db()
            .scalar(
                QStringLiteral("select escSituacao from Escrit where ctrInscMun = ? and "
                               "dcmCompet = ? and dcmSeq = ? and escTipoEsc = ? and "
                               "escNumSubDecl = ?"),
                {obra.value(QStringLiteral("ctrInscMun")), obra.value(QStringLiteral("dcmCompet")),
                 obra.value(QStringLiteral("dcmSeq")), obra.value(QStringLiteral("escTipoEsc")),
                 obra.value(QStringLiteral("escNumSubDecl"))})
            .toString()
            .trimmed();
    // A missing bookkeeping gives an empty state and so is not editable.
    return state == Situacao::Aberta || state == Situacao::Preparada;
}

// Codes not named in the switch are always kept, and order is kept. An Incorporador with
// Comprovada shows CCivIncOutDesp, CCivUnidAlien and CCivDedMat, and hides CCivDedServ, ServPrest,
// SrvTomOutros and CCivSrvOutMun.
std::vector<int> AbasDaObra(const std::vector<int>& codes, int qualif, const QString& tipoDed) {
    std::vector<int> out;
    const bool geral = tipoDed == DeducaoObra::Geral;
    const bool incorporacao = qualif == QualifObra::Incorporador;
    for (int code : codes) {
        bool shown = true;
        switch (code) {
            case Tela::CCivIncOutDesp:
            case Tela::CCivUnidAlien:
                shown = !geral && incorporacao;
                break;
            case Tela::CCivDedMat:
                shown = !geral && tipoDed == DeducaoObra::Comprovada;
                break;
            case Tela::CCivDedServ:
            case Tela::ServPrest:
                shown = !geral && !incorporacao;
                break;
            case Tela::SrvTomOutros:
            case Tela::CCivSrvOutMun:
                shown = geral || !incorporacao;
                break;
            default:
                break;
        }
        if (shown) out.push_back(code);
    }
    return out;
}

std::vector<int> AbasDaObra(Database& db, const BookkeepingKey& obra,
                            const std::vector<int>& codes) {
    QSqlQuery q = db.exec(QStringLiteral("select obrQualif, obrTipoDed from CCivObra where ") +
                          obra.condition());
    // Without a work row, the general deduction with qualification 0 is assumed. Of the tabs named
    // above, only SrvTomOutros and CCivSrvOutMun then show.
    if (!q.next()) return AbasDaObra(codes, 0, QString(DeducaoObra::Geral));
    return AbasDaObra(codes, q.value(0).isNull() ? -1 : q.value(0).toInt(),
                      q.value(1).toString().trimmed());
}

void CCivObraRules::attach(Dataset& ds) {
    ds.setRules(this);
    // Rows are ordered by work number, so the general part comes first.
    ds.setOrder({QStringLiteral("escNumSubDecl")});
    // The qualification chooses the deduction of an administrator and of a
    // development; a development has no boxes of months without entries.
    ds.setFieldHandler(
        QStringLiteral("obrQualif"), {.setText = [&ds](const QString& text) {
            // Empty text becomes null; text that is not a number becomes 0 through toInt.
            const QVariant q = text.trimmed().isEmpty() ? QVariant() : QVariant(text.toInt());
            const int qualif = q.isNull() ? -1 : q.toInt();
            // Administrador and Incorporador both force Comprovada, which also zeroes the
            // percentage.
            if (qualif == QualifObra::Administrador || qualif == QualifObra::Incorporador) {
                ds.setValue(QStringLiteral("obrTipoDed"), QString(DeducaoObra::Comprovada));
                SegueDeducao(ds, DeducaoObra::Comprovada);
            }
            // An Incorporador starts with both boxes unticked.
            if (qualif == QualifObra::Incorporador)
                for (const char* box : {"obrSemServPrest", "obrSemOutTom"})
                    ds.setValue(QLatin1String(box), Flag(false));
            return q;
        }});
    ds.setFieldHandler(QStringLiteral("obrTipoDed"), {.setText = [&ds](const QString& text) {
                           const QString kind = text.trimmed();
                           SegueDeducao(ds, kind);
                           return QVariant(kind);
                       }});
    ds.setFieldHandler(
        QStringLiteral("obrPercEstim"), {.setText = [](const QString& text) {
            const std::optional<double> v = LerNumero(text);
            // Compared in cents: 60 and 60.00 both give 6000. A missing number is refused before
            // it is dereferenced.
            const bool aceito =
                v && (std::llround(*v * 100) == 6000 || std::llround(*v * 100) == 7000);
            if (!aceito)
                Rejeitar(
                    U("Valor de percentual de dedução de materias deve ser igual a 60% ou "
                      "70%"));
            return QVariant(*v);
        }});
    for (const char* cub : {"obrValCUBMes", "obrValCUBPond"})
        ds.setFieldHandler(QLatin1String(cub),
                           {.setText = UFMCUBSetText, .getText = QuatroDecimais});
    for (const char* amount : {"obrValOrcObra", "obrAreaConst", "obrQuotaTerr", "obrSalAdic",
                               "obrEncSoc", "obrLocEqp", "obrOutDesp"})
        ds.setFieldHandler(QLatin1String(amount), {.setText = SetTextGlobal});
    ds.setFieldHandler(QStringLiteral("obrNumUnid"), {.setText = InteiroSetText});
    // A credit is a negative base carried over: nothing else is one.
    ds.setFieldHandler(QStringLiteral("obrCredMesAnt"), {.setText = [](const QString& text) {
                           // Only an empty field gives zero. A typed 0 is refused like any value
                           // that is not negative.
                           if (text.trimmed().isEmpty()) return QVariant(0.0);
                           const QVariant v = SetTextGlobal(text);
                           if (!(v.toDouble() < 0))
                               Rejeitar(U("Crédito da obra no mês anterior deve ser negativo"));
                           return v;
                       }});
    // A committed unit is dated by the work's start: the start stays in the
    // month the units were committed in.
    ds.setFieldHandler(
        QStringLiteral("obrDtInicio"), {.setText = [this, &ds](const QString& text) {
            const QVariant v = DataDaObra(text);
            // The key of this row's work: the screen's bookkeeping with the row's own
            // sub-declaration.
            const BookkeepingKey obra{m_key.inscMun, m_key.compet, m_key.seq, m_key.tipoEsc,
                                      ds.value(QStringLiteral("escNumSubDecl")).toInt()};
            const bool compromissadas =
                ds.db().count(QStringLiteral("select count(*) from UnidAlien where ") +
                              obra.condition() + QStringLiteral(" and ualComprom = 'V'")) > 0;
            // The start date's year and month must equal the competence once any unit of the work
            // is committed.
            if (compromissadas && AnoMes(v.toDate()) != m_key.compet)
                Rejeitar(
                    U("Esta obra já possui Unidade Compromissada, a data inicial da obra deve "
                      "ser igual ao mes de competência."));
            return v;
        }});
    ds.setFieldHandler(QStringLiteral("obrDtFim"), {.setText = [&ds](const QString& text) {
                           const QVariant v = DataDaObra(text);
                           const QDate inicio = ds.value(QStringLiteral("obrDtInicio")).toDate();
                           // With no start date there is nothing to compare.
                           if (inicio.isValid() && v.toDate() < inicio)
                               Rejeitar(U("A data final é inferior à data inicial."));
                           return v;
                       }});
}

void CCivObraRules::onNewRecord(Dataset& ds) {
    for (const char* flag :
         {"obrPrimDecl", "obrConc", "obrSemServPrest", "obrSemTomRet", "obrSemOutTom"})
        ds.setValue(QLatin1String(flag), Flag(false));
    for (const char* expense : {"obrSalAdic", "obrEncSoc", "obrLocEqp", "obrOutDesp"})
        ds.setValue(QLatin1String(expense), 0.0);
    // A new work starts with the checked deduction, unticked flags and zero expenses.
    ds.setValue(QStringLiteral("obrTipoDed"), QString(DeducaoObra::Comprovada));
}

void CCivObraRules::beforePost(Dataset& ds) {
    // Editability is checked for the row's own work, not for the screen's sub-declaration.
    ExigeEditavel(ds.db(), BookkeepingKey{m_key.inscMun, m_key.compet, m_key.seq, m_key.tipoEsc,
                                          ds.value(QStringLiteral("escNumSubDecl")).toInt()});
    // The expenses are summed into the month's cost: none stays empty.
    for (const char* expense : {"obrSalAdic", "obrEncSoc", "obrLocEqp", "obrOutDesp"})
        if (ds.value(QLatin1String(expense)).isNull()) ds.setValue(QLatin1String(expense), 0.0);
}

void CCivObraRules::afterPost(Dataset& ds) {
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

// An empty text is returned for any error other than a duplicate key.
QString CCivObraRules::onPostError(Dataset&, const DbError& e) {
    return e.isDuplicateKey() ? U("Esta obra já foi incluída.") : QString();
}

bool AlinhaDadosIniciais(Database& db, const DeclarationKey& declaracao, bool editavel) {
    // Each work of the declaration against its latest first declaration at
    // or before this competence.
    const char* const iniciais[] = {"obrEnd", "obrQualif", "obrTipoDed", "obrPercEstim"};
    // The declaration's works with their bookkeeping states, work 0 first.
    QSqlQuery obras = db.exec(
        QStringLiteral("select o.escNumSubDecl, o.obrPrimDecl, e.escSituacao from CCivObra o "
                       "join Escrit e on e.ctrInscMun = o.ctrInscMun and e.dcmCompet = "
                       "o.dcmCompet and e.dcmSeq = o.dcmSeq and e.escTipoEsc = o.escTipoEsc and "
                       "e.escNumSubDecl = o.escNumSubDecl where ") +
        declaracao.condition(QStringLiteral("o.")) +
        QStringLiteral(" and o.escTipoEsc = %1 order by o.escNumSubDecl").arg(TipoEsc::CCiv));
    struct Obra {
        int numero;
        bool primeira;
        QString situacao;
    };
    // All works are read before the loop runs its own queries.
    std::vector<Obra> lista;
    while (obras.next())
        lista.push_back({obras.value(0).toInt(),
                         obras.value(1).toString().trimmed() == QLatin1String("V"),
                         obras.value(2).toString().trimmed()});
    bool difere = false;
    // Every update of the pass commits together.
    Transaction t(db);
    for (const Obra& o : lista) {
        const BookkeepingKey k{declaracao.inscMun, declaracao.compet, declaracao.seq, TipoEsc::CCiv,
                               o.numero};
        // The latest first declaration, by competence and then sequence. It may be this row
        // itself, which then compares equal.
        QSqlQuery orig = db.exec(
            QStringLiteral("select obrEnd, obrQualif, obrTipoDed, obrPercEstim from CCivObra "
                           "where ctrInscMun = %1 and escTipoEsc = %2 and escNumSubDecl = %3 and "
                           "obrPrimDecl = 'V' and dcmCompet <= %4 order by dcmCompet desc, "
                           "dcmSeq desc")
                .arg(k.inscMun)
                .arg(k.tipoEsc)
                .arg(k.subDecl)
                .arg(k.compet));
        if (!orig.next()) continue;
        QSqlQuery atual = db.exec(
            QStringLiteral("select obrEnd, obrQualif, obrTipoDed, obrPercEstim from CCivObra "
                           "where ") +
            k.condition());
        if (!atual.next()) continue;
        bool igual = true;
        // Compared as trimmed text, column by column.
        for (int i = 0; i < 4; ++i)
            igual =
                igual && orig.value(i).toString().trimmed() == atual.value(i).toString().trimmed();
        if (igual) continue;
        // An editable work copies the original values, unless it is the first declaration, which
        // is the source. A closed work that is not rectified is only reported. An editable first
        // declaration that differs is left alone.
        if (editavel && !o.primeira) {
            QStringList sets;
            QVariantList binds;
            for (int i = 0; i < 4; ++i) {
                sets << QStringLiteral("%1 = ?").arg(QLatin1String(iniciais[i]));
                binds << orig.value(i);
            }
            db.exec(QStringLiteral("update CCivObra set %1 where ").arg(sets.join(", ")) +
                        k.condition(),
                    binds);
        } else if (!editavel && o.situacao != Situacao::Retificada) {
            difere = true;
        }
    }
    t.commit();
    return difere;
}

int EntraObras(const FrameContext& ctx) {
    Database& db = ctx.session.db();
    // The warning is skipped in Xalm mode; the result is always -1.
    if (AlinhaDadosIniciais(db, ctx.key.declaration(), ctx.editable) &&
        ctx.session.mode() != OperatingMode::Xalm)
        ctx.ui.warn(
            U("Esta declaração contém obras cujos dados iniciais foram alterados, e "
              "precisa ser retificada."));
    return -1;
}

void ConfereObraAoSair(const Dataset& obra) {
    // With no row there is nothing to check. The qualification is required of every work; the rest
    // only of a development.
    if (obra.current() < 0) return;
    if (obra.value(QStringLiteral("obrQualif")).isNull())
        Recusa(obra, U("O Campo \"Qualificação do declarante\" não foi informado"), "obrQualif");
    if (!ObraDeIncorporacao(obra)) return;
    auto num = [&](const char* c) { return obra.value(QLatin1String(c)).toDouble(); };
    if (!(num("obrValCUBMes") > 0))
        Recusa(obra, U("O Campo \"Valor do CUB no mês\" deve ser maior que Zero."), "obrValCUBMes");
    // Each caption ends with a space before NaoInformado builds the message.
    const std::pair<const char*, const char*> presentes[] = {
        {"obrAreaConst", "O Campo \"Área de Construção Global (m²)\" "},
        {"obrMatRI", "O Campo \"Matrícula da Incorporação no R.I.\" "},
        {"obrNumUnid", "O Campo \"Quantidade de Unidades\" "},
        {"obrQuotaTerr", "O Campo \"Cota Terreno (%)\" "},
        {"obrDtInicio", "O Campo \"Data Início da Obra\" "},
        {"obrDtFim", "O Campo \"Data Previsão do Fim da Obra\" "},
        {"obrValCUBPond", "O Campo \"Valor do CUB considerado\" "},
    };
    for (const auto& [column, caption] : presentes)
        if (Blank(obra.value(QLatin1String(column))))
            Recusa(obra, NaoInformado(U(caption)), column);
    if (!(num("obrValOrcObra") > 0))
        Recusa(obra, U("O Campo \"Valor Orçado (R$)\" deve ser maior que Zero."), "obrValOrcObra");
    if (!(num("obrValCUBPond") > 0))
        Recusa(obra, U("O Campo \"Valor do CUB considerado\" deve ser maior que Zero."),
               "obrValCUBPond");
}

int IncluiObra(Database& db, Interaction& ui, const DeclarationKey& declaracao,
               const QString& matricula, const QString& endereco, const QString& tipoMatricula) {
    // Checked before the transaction opens, so a bad identification touches nothing.
    const QString erro = VerificaNovaObra(matricula.trimmed(), endereco.trimmed(), tipoMatricula);
    if (!erro.isEmpty()) Rejeitar(erro);
    try {
        Transaction t(db);
        const NovaObra obra{NovoNumeroObra(db, declaracao.inscMun), matricula.trimmed(),
                            endereco.trimmed(), tipoMatricula};
        IncluiObraNaDeclaracao(db, declaracao, obra, QStringLiteral("F"));
        ReopenDeclaration(db, ui, declaracao);
        t.commit();
        return obra.numero;
    } catch (const DbError&) {
        Rejeitar(U(kErroInclusao));
    }
}

FrameOutcome IncluiObraNaTela(const FrameContext& ctx) {
    // No new work in a closed or complementary declaration.
    if (!ctx.editable || IsComplementary(ctx.key.seq)) return {};
    Database& db = ctx.session.db();
    const PedidoNovaObra pedido = PedeNovaObra(db, ctx.ui, ctx.key.inscMun, false);
    if (pedido.resultado != PedidoNovaObra::Resultado::Ok) return {};
    const int numero = IncluiObra(db, ctx.ui, ctx.key.declaration(), pedido.obra.matricula,
                                  pedido.obra.endereco, pedido.obra.identMatricula);
    ctx.ui.inform(QStringLiteral("Incluída a obra %1").arg(numero));
    return {.stored = true};
}

const char* const kConfirmaExclusaoObra =
    "Se a obra for excluída, todas as informações a ela relacionadas também serão excluídas. "
    "Confirma a exclusão da obra?";

// A closed work, and the general part, stay.
void ExigeObraExcluivel(Database& db, const BookkeepingKey& obra) {
    const QString state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + obra.condition())
            .toString()
            .trimmed();
    // A missing bookkeeping gives an empty state and is refused like a closed one.
    if (state != Situacao::Aberta && state != Situacao::Preparada)
        Rejeitar(U("Não é permitido excluir uma escrituração fechada."));
    if (obra.subDecl == 0) Rejeitar(U("Obra 0 (zero) não pode ser excluída"));
}

void ExcluiObra(Database& db, const BookkeepingKey& obra) {
    ExigeObraExcluivel(db, obra);
    const DeclarationKey decl = obra.declaration();
    Transaction t(db);
    // The declaration keeps its general construction part when its only
    // bookkeeping goes.
    if (db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition()) == 1)
        IncluiObraGeral(db, decl, QStringLiteral("F"));
    // Rows under the work go before CCivObra and Escrit, so nothing of the work remains.
    for (const char* table : {"ServPrest", "ServTom", "UnidAlien", "CCivObra", "Escrit"})
        db.exec(QStringLiteral("delete from %1 where ").arg(QLatin1String(table)) +
                obra.condition());
    // No open bookkeeping left: the declaration is as prepared as its others.
    if (db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition() +
                 QStringLiteral(" and escSituacao = '%1'").arg(Situacao::Aberta)) == 0)
        db.exec(QStringLiteral("update DclMensal set dcmSituacao = '%1' where ")
                    .arg(Situacao::Preparada) +
                decl.condition() + QStringLiteral(" and dcmSituacao = '%1'").arg(Situacao::Aberta));
    t.commit();
}

FrameOutcome ExcluiObraNaTela(const FrameContext& ctx) {
    Dataset& obras = ctx.rows;
    if (!ctx.editable || obras.current() < 0) return {};
    const BookkeepingKey obra{ctx.key.inscMun, ctx.key.compet, ctx.key.seq, ctx.key.tipoEsc,
                              obras.value(QStringLiteral("escNumSubDecl")).toInt()};
    Database& db = ctx.session.db();
    // The refusals come before the question.
    ExigeObraExcluivel(db, obra);
    // No is answered by doing nothing.
    if (!ctx.ui.confirm(U(kConfirmaExclusaoObra))) return {};
    // Counted before deleting: removing the last row closes the frame.
    const bool ultima = obras.rowCount() == 1;
    ExcluiObra(db, obra);
    return {.stored = true, .closed = ultima};
}

void AlteraObra(Database& db, const BookkeepingKey& obra, const QString& matricula,
                const QString& endereco, const QString& tipoMatricula) {
    const QString erro = VerificaNovaObra(matricula.trimmed(), endereco.trimmed(), tipoMatricula);
    if (!erro.isEmpty()) Rejeitar(erro);
    Transaction t(db);
    db.exec(QStringLiteral("update CCivObra set obrMatricula = ?, obrEnd = ?, "
                           "obrIdentMatricula = ? where ") +
                obra.condition(),
            {matricula.trimmed(), endereco.trimmed(), tipoMatricula});
    t.commit();
}

FrameOutcome AlteraObraNaTela(const FrameContext& ctx) {
    Dataset& obras = ctx.rows;
    // Only a work's first declaration, never work 0, and only while it is open and has movement.
    if (!ctx.editable || obras.current() < 0 || !PrimeiraDeclaracaoObra(obras)) return {};
    const BookkeepingKey obra{ctx.key.inscMun, ctx.key.compet, ctx.key.seq, ctx.key.tipoEsc,
                              obras.value(QStringLiteral("escNumSubDecl")).toInt()};
    if (obra.subDecl == 0) return {};
    Database& db = ctx.session.db();
    QSqlQuery e = db.exec(QStringLiteral("select escSituacao, escSemMovimento from Escrit where ") +
                          obra.condition());
    if (!e.next() || e.value(0).toString().trimmed() != Situacao::Aberta ||
        e.value(1).toString().trimmed() == QLatin1String("V"))
        return {};
    // After an error the questions start again with the stored values. Cancelling any one of them
    // leaves with nothing changed.
    for (;;) {
        const std::optional<QString> m =
            ctx.ui.askText(QStringLiteral("Identificação da obra"),
                           obras.value(QStringLiteral("obrMatricula")).toString().trimmed());
        if (!m) return {};
        const std::optional<QString> a = ctx.ui.askText(
            QStringLiteral("Endereço"), obras.value(QStringLiteral("obrEnd")).toString().trimmed());
        if (!a) return {};
        const std::optional<QString> t = ctx.ui.askText(
            QStringLiteral("Tipo de identificação da matrícula: CEI (INSS), CEU, CPF ou CNPJ"),
            obras.value(QStringLiteral("obrIdentMatricula")).toString().trimmed());
        if (!t) return {};
        // The answers are filtered and trimmed before validation; AlteraObra validates them again.
        const QString matricula = FiltraMatriculaObra(*m).trimmed();
        const QString endereco = FiltraEnderecoObra(*a).trimmed();
        const QString tipo = TipoMatriculaObra(*t);
        const QString erro = VerificaNovaObra(matricula, endereco, tipo);
        if (!erro.isEmpty()) {
            ctx.ui.error(erro);
            continue;
        }
        AlteraObra(db, obra, matricula, endereco, tipo);
        return {.stored = true};
    }
}

}  // namespace vardo
