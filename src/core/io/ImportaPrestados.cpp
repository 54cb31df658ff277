/*
 * Checks one line of a services-provided import file and, if it passes, stores it in ServPrest;
 * the same file also holds the Importador's constructor, its shared insert helper and the dispatch
 * by file kind. importa hands each line to prestado, tomado or saldo according to the kind fixed
 * at construction. prestado checks the field count first, reads the header through alvo, and then
 * reads each field in turn. Each problem is recorded on the Linha with falha and checking goes on,
 * so one line can report many messages. The line is refused at fixed checkpoints; only a line with
 * no failures gets its tax computed and is written through Contexto::grava and insere.
 */
#include "db/Database.h"
#include "io/ImportaDocumentosLinha.h"
#include "model/Bookkeeping.h"
#include "rules/DocFiscRules.h"
#include "rules/DocumentosFiscais.h"
#include "rules/Validacoes.h"

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <initializer_list>

namespace vardo::importacao {

namespace {

// The bookkeeping types each record kind of a services-provided line may go to.
bool TipoRegAdmite(QChar tipoReg, int tipoEsc) {
    using namespace TipoEsc;
    // A record kind outside C, M, P and S gets false here, and so does the null QChar an empty
    // field gives. prestado then reports kTipoLancamentoEscrituracao on top of
    // kTipoLancamentoInvalido.
    switch (tipoReg.unicode()) {
        case 'C':
            return tipoEsc == Cupom;
        case 'M':
            return Em(tipoEsc, {RecBruta, PublProp, SocProf, CCiv, Isento, RBRedBC, SuperSimples,
                                PlanoSau, SalBel});
        case 'P':
            return Em(tipoEsc,
                      {RecBruta, PublProp, Turismo, CCiv, RBRedBC, PlanoSau, SalBel, NFSE});
        case 'S':
            return Em(tipoEsc, {SocProf, Taxi, Isento, SuperSimples, EscrContSN});
        default:
            return false;
    }
}

}  // namespace

// The context is held by reference, so it must outlive the importer. The file kind is fixed here
// and decides which reader importa uses for every line.
Importador::Importador(Contexto& ctx, ArquivoImportacao tipo) : m_ctx(ctx), m_tipo(tipo) {}

// The statement is built only on the first call: SqliteStatement is tried first, and a prepared
// query is used only when open returns nothing. Later calls reuse that statement and never look at
// their sql argument, so one Importador can only insert into one table.
void Importador::insere(const QString& sql, const QVariantList& values) {
    if (!m_direto && !m_insert) {
        m_direto = SqliteStatement::open(m_ctx.db, sql);
        if (!m_direto) m_insert = m_ctx.db.prepare(sql);
    }
    if (m_direto)
        m_direto->run(values);
    else
        Database::run(*m_insert, values);
}

// Contas, like any value not listed, falls through to saldo.
Desfecho Importador::importa(Linha& linha) {
    switch (m_tipo) {
        case ArquivoImportacao::Prestados:
            return prestado(linha);
        case ArquivoImportacao::Tomados:
            return tomado(linha);
        case ArquivoImportacao::Contas:
            break;
    }
    return saldo(linha);
}

Desfecho Importador::prestado(Linha& l) {
    Contexto& c = m_ctx;
    const int campos = int(l.campos.size());
    // A line with fewer than 20 or more than 22 fields is refused at once with this single message
    // and with eco turned off, unlike the later checks.
    if (campos < 20 || campos > 22) {
        l.falha(kQuantidadeDeCampos);
        l.eco = false;
        return Desfecho::Rejeitada;
    }
    // Here the registration and competence are only checked to be numbers, and the line stops if
    // either is not. alvo reads them properly below.
    const std::optional<double> inscNum = LerValor(l.campo(1));
    const std::optional<double> competNum = LerValor(l.campo(2));
    if (!inscNum) l.falha(kInscricaoInvalida);
    if (!competNum) l.falha(kCompetenciaInvalida);
    if (l.rejeitada()) return Desfecho::Rejeitada;

    // When alvo finds a declaration sequence but no bookkeeping, the line has nowhere to go. It
    // gets kSemDeclaracaoAberta, but checking goes on so its other messages still appear.
    const Alvo a = alvo(l);
    if (!a.insc) l.falha(QStringLiteral("*** Inscrição Municipal deve ser numérica."));
    if (a.seq && !a.escrituracao) l.falha(kSemDeclaracaoAberta);
    const int inscMun = a.inscMun, compet = a.compet, tipoEsc = a.tipoEsc;
    const std::optional<int> seq = a.seq;
    const std::optional<qint64>& tipoLido = a.tipoLido;

    // A line for an NFSE bookkeeping always fails here, whatever else it holds. The second message
    // only adds that it also lacks field 22.
    if (tipoEsc == TipoEsc::NFSE) {
        l.falha(
            QStringLiteral("*** Valores de NFSE devem ser informados diretamente na aba "
                           "correspondente da escrituração"));
        if (campos < 22)
            l.falha(
                QStringLiteral("*** A quantidade de campos informados não corresponde ao "
                               "formato a ser importado para escrituração NFSE"));
    }

    // The work.
    const int subDecl = SubDeclaracaoDaLinha(l, tipoEsc);

    // The record kind.
    const QString tipoRegCampo = l.campo(5);
    // Only the first character of field 5 counts. The isNull test keeps an empty field from
    // passing as a valid kind.
    const QChar tipoReg = tipoRegCampo.isEmpty() ? QChar() : tipoRegCampo.front();
    const bool tipoRegValido = QStringLiteral("PMCS").contains(tipoReg) && !tipoReg.isNull();
    // Without a readable bookkeeping type, only that is reported; the record kind is not weighed
    // against it.
    if (!tipoLido) {
        l.falha(kTipoEscrituracaoInvalido);
    } else {
        if (!tipoRegValido) l.falha(kTipoLancamentoInvalido);
        if (!TipoRegAdmite(tipoReg, tipoEsc)) l.falha(kTipoLancamentoEscrituracao);
    }

    // Cancelled or not.
    const QString situacao = l.campo(6);
    // Only the first character is compared, so "Sim" passes and counts as cancelled. An NFSE
    // bookkeeping needs the field to be exactly "N".
    if (situacao.isEmpty() ||
        (situacao.front() != QLatin1Char('S') && situacao.front() != QLatin1Char('N')))
        l.falha(QStringLiteral("*** Situação do documento inválida"));
    if (tipoEsc == TipoEsc::NFSE && situacao != QLatin1String("N"))
        l.falha(QStringLiteral("*** Situação do documento não permitida para escrituração NFSE"));
    const bool cancelado = situacao.startsWith(QLatin1Char('S'));

    // The date.
    const std::optional<QDate> data = LerData(l.campo(7));
    // The date's year*100+month must equal the competence. For example, a date in March 2024 gives
    // 202403 and passes only when the competence is 202403. A competence of zero always fails.
    if (!data)
        l.falha(kDataDocumentoInvalida);
    else if (data->year() * 100 + data->month() != compet || compet == 0)
        l.falha(kDataIgualCompetencia);

    // The kind, series and number.
    const std::optional<qint64> especieLida = LerInteiro(l.campo(8));
    // A kind that cannot be read, or lies outside 0..32767, becomes -1. The checks below refuse -1
    // unless the kind is Outros or NFSE.
    const int especie =
        especieLida && *especieLida >= 0 && *especieLida < 32768 ? int(*especieLida) : -1;
    const bool outros = especie == EspecieDoc::Outros;
    const bool nfse = especie == EspecieDoc::NFSE;
    // Outros and NFSE skip the declarant's list of kinds and the series rule. Every other kind
    // needs a series and a number of at most six characters.
    if (!outros && !nfse && (especie < 0 || !c.declarante(inscMun).especies.contains(especie)))
        l.falha(kEspecieInvalida);
    const QString serieCampo = l.campo(9);
    const QString numero = l.campo(10);
    if (!outros && !nfse) {
        if (serieCampo.isEmpty()) l.falha(QStringLiteral("*** Série do documento inválida"));
        if (numero.size() > 6) l.falha(kNumeroInvalido);
    }
    // Outros allows up to 15 characters. Every kind needs a number that reads as an integer, and
    // NFSE needs that number to be zero.
    if (outros && numero.size() > 15) l.falha(kNumeroInvalido);
    const std::optional<qint64> numeroLido = LerInteiro(numero);
    if (!numeroLido) l.falha(kNumeroInvalido);
    if (nfse && (!numeroLido || *numeroLido != 0))
        l.falha(QStringLiteral("*** Para escrituração NFSE número do documento deve ser zerado"));
    // An NFSE kind is accepted only in an NFSE bookkeeping, and an NFSE bookkeeping accepts only
    // the NFSE kind.
    if ((nfse && tipoEsc != TipoEsc::NFSE) || (!nfse && tipoEsc == TipoEsc::NFSE))
        l.falha(QStringLiteral("*** Espécie do documento inválida para a escrituração"));

    // The service value.
    const std::optional<double> valor = LerValor(l.campo(11));
    // The condition given to RegraCampo for field 2 depends on the line. Kind 4 allows zero.
    // Otherwise a cancelled document must carry zero and a live one more than zero.
    if (!valor || !RegraCampo(tipoReg, 2,
                              especie == 4 ? *valor >= 0 : (cancelado ? *valor == 0 : *valor > 0)))
        l.falha(QStringLiteral("*** Valor do serviço inválido"));

    // The rate: some bookkeepings have theirs fixed, whatever the file says.
    const std::optional<double> aliqArquivo = LerValor(l.campo(12));
    // The file's own rate stays in aliqArquivo for the M/S and NFSE zero checks below, while aliq
    // may be replaced.
    std::optional<double> aliq = aliqArquivo;
    if (!aliqArquivo) l.falha(kAliquotaInvalida);
    const bool foraMS = tipoReg != QLatin1Char('M') && tipoReg != QLatin1Char('S');
    // Only live documents outside kinds M and S have their rate replaced. PublProp, PlanoSau and
    // SalBel take the rate in force for the competence, and CCiv takes aliqCCiv.
    if (!cancelado && foraMS) {
        if (Em(tipoEsc, {TipoEsc::PublProp, TipoEsc::PlanoSau, TipoEsc::SalBel}))
            aliq = c.aliquotaEmVigor(tipoEsc, compet);
        else if (tipoEsc == TipoEsc::CCiv)
            aliq = c.aliqCCiv;
    }
    if (aliq) {
        // HigSeg needs a zero rate. A live document outside M and S, other than NFSE, needs a rate
        // above zero. Every other case needs zero. The check is skipped when no rate could be had.
        const bool vale = tipoEsc == TipoEsc::HigSeg                         ? *aliq == 0
                          : foraMS && !cancelado && tipoEsc != TipoEsc::NFSE ? *aliq > 0
                                                                             : *aliq == 0;
        if (!RegraCampo(tipoReg, 3, vale)) l.falha(kAliquotaInvalida);
    }
    // After the checks, kind S under SuperSimples has its rate set to zero, so the else branch of
    // the tax below yields zero.
    if (tipoRegCampo == QLatin1String("S") && tipoEsc == TipoEsc::SuperSimples) aliq = 0.0;

    // The work of a construction bookkeeping.
    if (tipoEsc == TipoEsc::CCiv && (!seq || !c.temObra(inscMun, compet, *seq, subDecl)))
        l.falha(kMatriculaObra);

    // The tax the taker withheld.
    const std::optional<double> retido = LerValor(l.campo(13));
    if (!retido || !RegraCampo(tipoReg, 4, *retido > 0)) l.falha(kRetidoST);
    // Kinds M, and S outside SuperSimples, must give zero in the file's rate and in the withheld
    // tax. aliqArquivo is tested, so a fixed rate set above does not count against the line.
    if (tipoRegCampo == QLatin1String("M") ||
        (tipoRegCampo == QLatin1String("S") && tipoEsc != TipoEsc::SuperSimples)) {
        if (aliqArquivo && *aliqArquivo != 0)
            l.falha(
                QStringLiteral("*** A alíquota deve estar zerada para serviços prestados com "
                               "tipo de lançamento M ou S."));
        if (retido && *retido != 0)
            l.falha(
                QStringLiteral("*** O valor do imposto retido por substituição tributária "
                               "deve estar zerado para serviços prestados com tipo de "
                               "lançamento M ou S."));
    }

    // The total tax of an electronic-invoice bookkeeping.
    std::optional<double> impostoTotal;
    // Field 22 is read only on a 22-field line and only when it is not empty. NFSE needs it to be
    // above zero; any other bookkeeping may give it only as zero.
    if (campos == 22 && !l.campo(22).isEmpty()) impostoTotal = LerValor(l.campo(22));
    if (tipoEsc == TipoEsc::NFSE) {
        if (aliqArquivo && *aliqArquivo != 0)
            l.falha(
                QStringLiteral("*** A alíquota deve estar zerada para serviços prestados da "
                               "escrituração NFSE."));
        if (!impostoTotal || *impostoTotal == 0)
            l.falha(QStringLiteral(
                "*** Valor total de imposto deve ser informado para escrituração NFSE."));
    } else if (campos == 22 && !l.campo(22).isEmpty()) {
        if (!impostoTotal)
            l.falha(QStringLiteral("*** Campo 22 deve ser numérico ou não informado"));
        else if (*impostoTotal != 0)
            l.falha(
                QStringLiteral("*** Valor total de imposto não deve ser informado para "
                               "escriturações diferentes de NFSE."));
    }

    // The tax substitute: its registration number, or the taker's CNPJ/CPF.
    const QString substituto = l.campo(14);
    bool substitutoAceito = false;
    std::optional<int> substitutoInsc;
    // The substitute registration is accepted only if it passes RegraCampo for field 5 and
    // ValidaInscMunAmpla, reads as a positive int, differs from the declarant and is not
    // kInscricaoVedada. Only then is it stored.
    if (!substituto.isEmpty()) {
        const std::optional<qint64> n = LerInteiro(substituto);
        if (!RegraCampo(tipoReg, 5, true) || !ValidaInscMunAmpla(substituto, true) || !n ||
            *n <= 0 || *n > std::numeric_limits<int>::max()) {
            l.falha(QStringLiteral("*** Inscrição Municipal do substituto tributário inválida"));
        } else if (*n == inscMun) {
            l.falha(
                QStringLiteral("*** Inscrição Municipal do substituto tributário não pode ser "
                               "a mesma do declarante."));
        } else if (*n == kInscricaoVedada) {
            l.falha(kInscricaoVedadaTexto);
        } else {
            substitutoAceito = true;
            substitutoInsc = int(*n);
        }
    }
    const QString tomador = l.campo(15);
    bool tomadorAceito = false;
    // The taker's document must pass the field rule and ValidaCNPJCPF and be at most 14
    // characters. It must also differ from the declarant's, compared by integer value when both
    // can be read.
    if (!tomador.isEmpty()) {
        if (!RegraCampo(tipoReg, 6, true) || !ValidaCNPJCPF(tomador, false) ||
            tomador.size() > 14) {
            l.falha(QStringLiteral("*** CNPJ do substituto tributário inválido"));
        } else {
            const QString proprio = c.declarante(inscMun).cnpjCpf;
            const std::optional<qint64> a = LerInteiro(tomador);
            const std::optional<qint64> b = LerInteiro(proprio);
            if (a && b && *a == *b)
                l.falha(QStringLiteral(
                    "*** CNPJ do substituto tributário não pode ser o mesmo do declarante."));
            else
                tomadorAceito = true;
        }
    }
    const double retidoValor = retido.value_or(0);
    // Kind M may name only the taker's document; a withheld value or a substitute registration
    // refuses it.
    if (tipoRegCampo == QLatin1String("M") && (retidoValor > 0 || substitutoAceito))
        l.falha(
            QStringLiteral("*** Para serviços prestados fora de Quelmar não devem ser "
                           "informados valor retido e inscrição do tomador. Informe apenas o "
                           "CNPJ do tomador."));
    // Outside M and NFSE, a withheld value and a substitute (a registration or a taker document)
    // come together or not at all. For example, retido 10 with neither given fails, and so does a
    // taker given with retido 0.
    if (tipoRegCampo != QLatin1String("M") && tipoEsc != TipoEsc::NFSE &&
        ((retidoValor > 0) != (substitutoAceito || tomadorAceito)))
        l.falha(
            QStringLiteral("*** Para Substituição Tributária deve ser informado o valor "
                           "retido e a inscrição ou CPF/CNPJ do substituto triibutário"));
    if (tipoEsc == TipoEsc::NFSE && (!substituto.isEmpty() || !tomador.isEmpty()))
        l.falha(
            QStringLiteral("*** Para NFSE não deve ser informado a inscrição ou CPF/CNPJ do "
                           "substituto triibutário, apenas o valor totar de substituição "
                           "tributária"));

    // The ticket.
    const QString tiquete = l.campo(16);
    int tiqueteNumero = 0;
    // An empty ticket and "0" both mean no ticket and store 0.
    if (!tiquete.isEmpty() && tiquete != QLatin1String("0")) {
        if (!RegraCampo(tipoReg, 7, true))
            l.falha(QStringLiteral("*** Número do tíquete não deve ser informado neste contexto"));
        // Held to what the ticket column can store: a longer number would be
        // refused by the database or cut.
        const std::optional<qint64> n = LerInteiro(tiquete);
        if (tiquete.size() > 10 || !n || *n < 0 || *n > std::numeric_limits<int>::max())
            l.falha(QStringLiteral("*** Número do tíquete inválido"));
        else
            tiqueteNumero = int(*n);
    }

    // Where the service was provided.
    const QString municipio = l.campo(17);
    // The municipality may be given only where RegraCampo allows field 8, and it must be at most
    // 30 characters.
    if (!municipio.isEmpty()) {
        if (!RegraCampo(tipoReg, 8, true))
            l.falha(QStringLiteral("*** Municipio não deve ser informado neste contexto"));
        if (municipio.size() > 30)
            l.falha(QStringLiteral("*** Municipio da prestação do serviço inválido"));
    }
    const QString uf = l.campo(18);
    // The state may be given only where RegraCampo allows field 9, and it must be at most two
    // characters.
    if (!uf.isEmpty()) {
        if (!RegraCampo(tipoReg, 9, true))
            l.falha(QStringLiteral("*** UF não deve ser informado neste contexto"));
        if (uf.size() > 2) l.falha(QStringLiteral("*** UF da prestação do serviço inválida"));
    }

    // The deductions.
    const std::optional<double> passagens = LerValor(l.campo(19));
    // Both deductions must read as numbers, with the above-zero condition weighed by RegraCampo
    // for the record kind.
    if (!passagens || !RegraCampo(tipoReg, 10, *passagens > 0))
        l.falha(QStringLiteral("*** Valor dedução-passagens inválido"));
    const std::optional<double> diarias = LerValor(l.campo(20));
    if (!diarias || !RegraCampo(tipoReg, 11, *diarias > 0))
        l.falha(QStringLiteral("*** Valor dedução-diárias inválido"));

    // The base reduction.
    std::optional<double> reducao;
    // Field 21 exists only on 21- or 22-field lines, so a 20-field line skips this even for
    // RBRedBC. Only RBRedBC may fill it, and then must, with a code codigoREDBC accepts. A refused
    // value is cleared so the tax below ignores it.
    if (campos >= 21) {
        const QString p = l.campo(21);
        if (tipoEsc != TipoEsc::RBRedBC) {
            if (!p.isEmpty()) l.falha(kReducaoNaoInformar);
        } else if (p.isEmpty()) {
            l.falha(
                QStringLiteral("*** A redução de base de cálculo é obrigatória para este tipo "
                               "de escrituração."));
        } else {
            reducao = LerValor(p);
            if (!reducao || !c.codigoREDBC(*reducao)) {
                l.falha(kReducaoInvalida);
                reducao.reset();
            }
        }
    }

    // The printing authorisation of the document.
    const QString serie = DocFiscSerie(serieCampo);
    // Authorisation is asked only for kinds with a series, a readable number and a positive
    // registration. A Rejection from the query counts as not authorised, so the line is refused
    // and the file goes on.
    if (!outros && !nfse && especie >= 0 && numeroLido && inscMun > 0) {
        bool autorizado = false;
        try {
            autorizado = c.consultas.autorizado(inscMun, especie, numero, serie);
        } catch (const Rejection&) {
        }
        if (!autorizado)
            l.falha(
                QStringLiteral("*** Espécie/Série/Numeração de documento não autorizado. "
                               "Verifique a pasta \"Documentos Fiscais\" no cadastro do "
                               "contribuinte"));
    }

    // Already declared.
    if (!l.rejeitada() && !outros && !nfse && !cancelado &&
        c.consultas
                .repetido({inscMun, compet, *seq}, especie, serie, numero,
                          TabelaDocumento::Prestados)
                .count > 0)
        l.falha(kJaIncluido);
    // This is the last refusal for field content. From here on valor, data, passagens and diarias
    // are dereferenced; each of them adds a failure when it cannot be read, so a line that reaches
    // this point has them all.
    if (l.rejeitada()) return Desfecho::Rejeitada;

    // The tax.
    const double taxa = *aliq;
    double imposto = 0, reduzido = 0, complemento = 0;
    // NFSE takes the file's total tax. RBRedBC with a non-zero reduction code takes
    // CalculaReducao's total. Any other line takes value×rate/100 rounded by ArredValor; for
    // example, 1000 at 2.5 gives 25.
    if (tipoEsc == TipoEsc::NFSE) {
        imposto = impostoTotal.value_or(0);
    } else if (tipoEsc == TipoEsc::RBRedBC && reducao && *reducao != 0) {
        const ReducaoDaLinha r = CalculaReducao(*valor, taxa, *reducao);
        reduzido = r.reduzido;
        complemento = r.complemento;
        imposto = r.total();
    } else {
        imposto = ArredValor(*valor * taxa / 100.0);
    }
    // Except for kind S, the withheld value may not exceed the tax. For example, 30 withheld on a
    // tax of 25 refuses the line.
    if (tipoRegCampo != QLatin1String("S") && retidoValor > 0 && retidoValor > imposto) {
        l.falha(
            QStringLiteral("*** Valor de substituição tributária não pode ser maior do que o "
                           "valor do imposto sob o serviço."));
        return Desfecho::Rejeitada;
    }

    // Into the declaration.
    const BookkeepingKey key{inscMun, compet, *seq, tipoEsc, subDecl};
    // Editability is checked only for a line that passed every other check, so a locked
    // bookkeeping shows this message alone.
    if (!c.escrituracaoEditavel(key)) {
        l.falha(kSemDeclaracaoAberta);
        return Desfecho::Rejeitada;
    }
    // The text is static, so the same SQL reaches insere on every line, matching the statement
    // insere opens once.
    static const QString insert = QStringLiteral(
        "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "svpTipoReg, svpSeqDoc, svpEspDoc, svpSerDoc, svpNumDoc, svpDtDoc, svpValServ, "
        "svpDocCanc, svpImpAliq, svpSTValor, svpSTInscMun, svpCNPJCPFTom, svpNuTiq, svpMun, "
        "svpUF, svpPassAer, svpDiarias, svpImpReduzido, svpComplImposto, svpImpValor, "
        "svpRedBaseCalc) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)");
    const bool gravou = c.grava(
        [&] {
            // proximoDocumento runs inside the grava callback, so the document sequence is taken
            // in the same write as the insert. The rate goes in as null only for a live document
            // at rate zero; a cancelled one stores its rate even at zero. The substitute
            // registration and the reduction go in as null when absent.
            insere(insert,
                   {inscMun,
                    compet,
                    *seq,
                    tipoEsc,
                    subDecl,
                    QString(tipoReg),
                    c.proximoDocumento(key, QStringLiteral("ServPrest")),
                    especie,
                    serie,
                    numero,
                    Data(*data, c.db.engine()),
                    *valor,
                    QString(situacao.front()),
                    taxa == 0 && !cancelado ? QVariant() : QVariant(taxa),
                    retidoValor,
                    substitutoInsc ? QVariant(*substitutoInsc) : QVariant(),
                    tomadorAceito ? tomador : QString(),
                    tiqueteNumero,
                    municipio,
                    uf,
                    *passagens,
                    *diarias,
                    reduzido,
                    complemento,
                    imposto,
                    tipoEsc == TipoEsc::RBRedBC && reducao ? QVariant(*reducao) : QVariant()});
        },
        l, QStringLiteral("Erro de Gravacao no banco de dados:"), true);
    // When the write fails, recusadaNaGravacao is given the key and table, and its result is the
    // line's outcome.
    return gravou ? Desfecho::Gravada : recusadaNaGravacao(l, key, QStringLiteral("ServPrest"));
}

}  // namespace vardo::importacao
