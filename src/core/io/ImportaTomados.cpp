/*
 * Checks one line of a services-taken import file and, if it passes, stores it in ServTom. tomado
 * accepts 20, 21, 24 or 26 fields and checks the numeric header. It stops at once when alvo finds
 * a declaration without a bookkeeping. Otherwise it reads each field in turn, recording every
 * problem on the Linha with falha, and then computes the tax and holds each withheld amount
 * against it. The write goes through Contexto::grava and insere. For an NFSE bookkeeping, the same
 * write first deletes that bookkeeping's ServTom rows and forgets its document counter.
 */
#include "Clock.h"
#include "db/Database.h"
#include "io/ImportaDocumentosLinha.h"
#include "model/Bookkeeping.h"
#include "rules/DocFiscRules.h"
#include "rules/DocumentosFiscais.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"

#include <QVariant>

#include <cmath>

namespace vardo::importacao {

namespace {

// The bookkeeping types each record kind of a services-taken line may go to;
// R, L and O go to none any more.
bool TipoRegAdmite(QChar tipoReg, int tipoEsc) {
    using namespace TipoEsc;
    // A null QChar from an empty field falls to the default and admits no bookkeeping.
    switch (tipoReg.unicode()) {
        case 'M':
        case 'S':
            return tipoEsc == CCiv;
        case 'N':
            return Em(tipoEsc, {RecBruta, PublProp, Turismo, STNaoPrest, SocProf, Taxi, RegEsp,
                                Cupom, CCiv, Isento, Estimativa, RBRedBC, SuperSimples, PlanoSau,
                                SalBel, EscrContSN, NFSE});
        case 'P':
            return tipoEsc == PlanoSau;
        case 'T':
            return tipoEsc == AdmMun;
        default:
            return false;
    }
}

// The first competence in which an advertising agency no longer declares the
// services it takes as record kind P.
constexpr int kFimPublicidadeP = 200600;

}  // namespace

Desfecho Importador::tomado(Linha& l) {
    Contexto& c = m_ctx;
    const int campos = int(l.campos.size());
    // Any other field count refuses the line at once with eco turned off.
    if (!Em(campos, {20, 21, 24, 26})) {
        l.falha(kQuantidadeDeCampos);
        l.eco = false;
        return Desfecho::Rejeitada;
    }
    if (!LerValor(l.campo(1))) l.falha(kInscricaoInvalida);
    if (!LerValor(l.campo(2))) l.falha(kCompetenciaInvalida);
    if (l.rejeitada()) return Desfecho::Rejeitada;

    // The declarant, the declaration and the bookkeeping.
    const Alvo a = alvo(l);
    // Unlike prestado, a declaration without the bookkeeping stops the line here, with eco off and
    // no further messages.
    if (a.seq && !a.escrituracao) {
        l.falha(kSemDeclaracaoAberta);
        l.eco = false;
        return Desfecho::Rejeitada;
    }
    const int inscMun = a.inscMun, compet = a.compet, tipoEsc = a.tipoEsc;
    const std::optional<int> seq = a.seq;
    const std::optional<qint64>& tipoLido = a.tipoLido;

    const int subDecl = SubDeclaracaoDaLinha(l, tipoEsc);

    const QString tipoRegCampo = l.campo(5);
    const QChar tipoReg = tipoRegCampo.isEmpty() ? QChar() : tipoRegCampo.front();
    if (compet > kFimPublicidadeP && tipoEsc == TipoEsc::PublProp &&
        tipoRegCampo == QLatin1String("P"))
        l.falha(
            QStringLiteral("*** Tipo de lançamento inválido para escrituração Publicidade e "
                           "Propaganda neste período"));

    // The work, and what a construction company's subcontracted service carries.
    if (tipoEsc == TipoEsc::CCiv && (!seq || !c.temObra(inscMun, compet, *seq, subDecl)))
        l.falha(kMatriculaObra);
    // Fields 22 to 24 are required only for CCiv kind S. A 20- or 21-field line of that kind is
    // refused with the field-count message, and a 26-field one is read normally.
    const bool subempreitada = tipoEsc == TipoEsc::CCiv && tipoRegCampo == QLatin1String("S");
    std::optional<double> material, subempreitado, pagoSubempreiteiro;
    if (subempreitada) {
        // Without them the line cannot be stored; it is told, not let to stop the file.
        if (campos < 24) {
            l.falha(kQuantidadeDeCampos);
        } else {
            material = LerValor(l.campo(22));
            subempreitado = LerValor(l.campo(23));
            pagoSubempreiteiro = LerValor(l.campo(24));
            if (!material || !subempreitado || !pagoSubempreiteiro)
                l.falha(
                    QStringLiteral("*** Valores de material, subempreitada ou imposto pago "
                                   "pelo subempreiteiro inválidos"));
        }
    }

    if (!tipoLido) {
        l.falha(kTipoEscrituracaoInvalido);
    } else {
        // R, L and O pass this test but then fail TipoRegAdmite, so each of them gets the second
        // message.
        if (tipoReg.isNull() || !QStringLiteral("RTLONPMS").contains(tipoReg))
            l.falha(kTipoLancamentoInvalido);
        if (!TipoRegAdmite(tipoReg, tipoEsc)) l.falha(kTipoLancamentoEscrituracao);
    }

    // The document's date.
    const std::optional<QDate> data = LerData(l.campo(6));
    if (!data) {
        l.falha(kDataDocumentoInvalida);
    } else {
        // CCiv kind M accepts dates up to one year past the competence: for 202403, anything
        // through 202503 passes. AdmMun, and PlanoSau kind P, accept any month up to the
        // competence. Every other case needs the exact month.
        const int anoMes = data->year() * 100 + data->month();
        const bool ateCompetencia =
            tipoEsc == TipoEsc::AdmMun || (tipoEsc == TipoEsc::PlanoSau && tipoReg == 'P');
        if (tipoEsc == TipoEsc::CCiv && tipoReg == 'M') {
            if (anoMes > compet + 100)
                l.falha(QStringLiteral(
                    "*** Data do documento não pode ser superior a um ano da competência."));
        } else if (ateCompetencia) {
            if (anoMes > compet)
                l.falha(QStringLiteral(
                    "*** Data do documento deve ser menor ou igual a Data de competência"));
        } else if (anoMes != compet) {
            l.falha(kDataIgualCompetencia);
        }
        // Only the year is compared: if today is in year Y, any year below Y−6 fails.
        if (data->year() < Clock::today().year() - 6)
            l.falha(
                QStringLiteral("*** Data do documento inválida. Datas anteriores a 6 anos não "
                               "são permitidas."));
    }

    // The payment date.
    const QString pagamentoCampo = l.campo(7);
    std::optional<QDate> pagamento;
    // The payment date is required for AdmMun and optional otherwise. When given, it must fall in
    // the competence month.
    if (!pagamentoCampo.isEmpty() || tipoEsc == TipoEsc::AdmMun) {
        pagamento = LerData(pagamentoCampo);
        if (!pagamento)
            l.falha(QStringLiteral("*** Data de pagamento inválida (aaaammdd)"));
        else if (pagamento->year() * 100 + pagamento->month() != compet)
            l.falha(QStringLiteral("*** Data de pagamento deve ser igual a Data de competência"));
    }

    // The kind and number.
    const std::optional<qint64> especieLida = LerInteiro(l.campo(8));
    const int especie =
        especieLida && *especieLida >= 0 && *especieLida < 32768 ? int(*especieLida) : -1;
    const bool outros = especie == EspecieDoc::Outros;
    const bool nfse = especie == EspecieDoc::NFSE;
    // The kind is checked against c.docFiscAut, not against the declarant's own list as in
    // prestado.
    if (!outros && !nfse && (especie < 0 || !c.docFiscAut.contains(especie)))
        l.falha(kEspecieInvalida);
    const QString numero = l.campo(10);
    if ((!outros && !nfse && numero.size() > 6) || (outros && numero.size() > 15) ||
        !LerInteiro(numero))
        l.falha(kNumeroInvalido);
    // The series is passed through DocFiscSerie before its width is checked against the ServTom
    // column.
    const QString serie = DocFiscSerie(l.campo(9));
    if (serie.size() > Largura("ServTom", "svtSerDoc"))
        l.falha(QStringLiteral("*** Série do documento inválida"));

    // The service type.
    const QString tipoServ = l.campo(11);
    const QString tipoServInvalido =
        QStringLiteral("*** O tipo de serviço é inválido para esta escrituração");
    QVariant tipoServGravado;
    // For PublProp kind P, the service type must not be empty or "0", and "3" is its highest
    // allowed value under a text comparison. PlanoSau must leave the field empty and stores 0.
    if (tipoEsc == TipoEsc::PublProp && tipoRegCampo.trimmed() == QLatin1String("P") &&
        (tipoServ.isEmpty() || tipoServ == QLatin1String("0") || tipoServ > QLatin1String("3"))) {
        l.falha(tipoServInvalido);
    } else if (tipoEsc == TipoEsc::PlanoSau) {
        if (!tipoServ.isEmpty())
            l.falha(tipoServInvalido);
        else
            tipoServGravado = 0;
    }
    // Outside PlanoSau, a given type must read as an integer from 0 to 32767 to be stored.
    if (tipoEsc != TipoEsc::PlanoSau && !tipoServ.isEmpty()) {
        // The column holds a small number; other text would not be stored as given.
        const std::optional<qint64> n = LerInteiro(tipoServ);
        if (!n || *n < 0 || *n > 32767)
            l.falha(tipoServInvalido);
        else
            tipoServGravado = int(*n);
    }

    // The amounts.
    const std::optional<double> valor = LerValor(l.campo(12));
    if (!valor) l.falha(QStringLiteral("*** Valor do serviço inválido"));
    const std::optional<double> dedutivel = LerValor(l.campo(13));
    if (!dedutivel) l.falha(QStringLiteral("*** Valor dedutível inválido"));
    const std::optional<double> aliq = LerValor(l.campo(14));
    if (!aliq) l.falha(kAliquotaInvalida);
    // The CPOM rate and the CPOM withheld value exist only on 26-field lines and are zero
    // otherwise.
    std::optional<double> aliqCPOM = 0.0;
    if (campos == 26) {
        aliqCPOM = LerValor(l.campo(26));
        if (!aliqCPOM) l.falha(QStringLiteral("*** Alíquota CPOM inválida"));
    }
    const std::optional<double> st = LerValor(l.campo(15));
    if (!st) l.falha(kRetidoST);
    const std::optional<double> rs = LerValor(l.campo(16));
    if (!rs)
        l.falha(QStringLiteral(
            "*** Imposto retido por responsabilidade solidária inválido ou não informado"));
    std::optional<double> cpom = 0.0;
    if (campos == 26) {
        cpom = LerValor(l.campo(25));
        if (!cpom) l.falha(kRetidoST);
    }
    const double vAliq = aliq.value_or(0), vCPOM = aliqCPOM.value_or(0);
    const double vST = st.value_or(0), vRS = rs.value_or(0), vRetCPOM = cpom.value_or(0);
    // A line may carry the rate or the CPOM rate, not both.
    if (vAliq > 0 && vCPOM > 0)
        l.falha(QStringLiteral("*** Informe apenas uma aliquota (ST, RS ou CPOM)"));

    // What was withheld.
    if (tipoEsc != TipoEsc::NFSE) {
        // At most one withheld amount may be given. Otherwise the rate must come with ST or RS,
        // and the CPOM rate must come with the CPOM value. For example, rate 2 with ST and RS both
        // zero fails.
        if (int(vST > 0) + int(vRS > 0) + int(vRetCPOM > 0) >= 2) {
            l.falha(QStringLiteral(
                "*** Somente um imposto retido deve ser informado (ST, RS ou CPOM)"));
        } else {
            if ((vAliq > 0 && vST == 0 && vRS == 0) || (vAliq == 0 && (vST > 0 || vRS > 0)))
                l.falha(QStringLiteral(
                    "*** Para informar retenção por susbtituição tributária ou responsabilidade "
                    "solidária, informe a alíquota e o valor do imposto retido."));
            if ((vCPOM > 0 && vRetCPOM == 0) || (vCPOM == 0 && vRetCPOM > 0))
                l.falha(
                    QStringLiteral("*** Para informar retenção por falta de cadastro no CPOM, "
                                   "informe a alíquota e o valor do imposto retido."));
        }
    }

    // The provider.
    const QString prestInsc = l.campo(17);
    const QString prestDoc = l.campo(18);
    std::optional<int> prestInscNumero;
    bool prestDocAceito = false;
    const QString cnpjInvalido = QStringLiteral("*** CNPJ do prestador de serviço inválido");
    // vazioPermitido is true when a registration was accepted, so the document may then be left
    // empty. With no registration, the document is required.
    auto confereDocumento = [&](bool vazioPermitido) {
        if (!ValidaCNPJCPF(prestDoc, vazioPermitido) ||
            prestDoc.size() > Largura("ServTom", "svtPrestCNPJCPF")) {
            l.falha(cnpjInvalido);
            return;
        }
        if (prestDoc.isEmpty()) return;
        const std::optional<qint64> a = LerInteiro(prestDoc);
        const std::optional<qint64> b = LerInteiro(c.declarante(inscMun).cnpjCpf);
        if (a && b && *a == *b)
            l.falha(
                QStringLiteral("*** CNPJ do substituído tributário (prestador do serviço) não "
                               "pode ser o mesmo do declarante."));
        else
            prestDocAceito = true;
    };
    // For NFSE only the registration field is looked at, and it must be empty; the document field
    // is not checked.
    if (tipoEsc == TipoEsc::NFSE) {
        if (!prestInsc.isEmpty())
            l.falha(QStringLiteral(
                "*** CNPJ do prestador de serviço não deve ser informado para escrituração NFSE."));
    } else if (!prestInsc.isEmpty()) {
        const std::optional<qint64> n = LerInteiro(prestInsc);
        if (!ValidaInscMun(prestInsc, true) || !n || *n <= 0 ||
            *n > std::numeric_limits<int>::max()) {
            l.falha(QStringLiteral("*** Inscrição Municipal do prestador do serviço inválida"));
        } else if (*n == inscMun) {
            l.falha(
                QStringLiteral("*** Inscrição Municipal do prestador de serviço não pode ser a "
                               "mesma do declarante."));
        } else if (*n == kInscricaoVedada) {
            l.falha(kInscricaoVedadaTexto);
        } else {
            prestInscNumero = int(*n);
            confereDocumento(true);
        }
    } else {
        confereDocumento(false);
    }
    // CPOM withholding accepts only a CNPJ. An accepted registration, or an accepted 11-character
    // document, refuses the line.
    if (vCPOM > 0 && (prestInscNumero || (prestDocAceito && prestDoc.size() == 11)))
        l.falha(
            QStringLiteral("*** Apenas CNPJ pode ser informado para retenção por falta de "
                           "cadastramento no CPOM"));
    const QString nome = l.campo(19);
    if (nome.size() > Largura("ServTom", "svtPrestNome"))
        l.falha(QStringLiteral("*** Nome do prestador do serviço maior do que %1 caracteres")
                    .arg(Largura("ServTom", "svtPrestNome")));

    // The work's registration.
    const QString matricula = l.campo(20);
    std::optional<int> matriculaNumero;
    if (!matricula.isEmpty()) {
        const std::optional<qint64> n = LerInteiro(matricula);
        // Any int is accepted as the work registration, including zero and negatives.
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
            l.falha(kMatriculaObra);
        else
            matriculaNumero = int(*n);
    }

    // The base reduction.
    std::optional<double> reducao;
    // PlanoSau kind P may leave the reduction empty or zero only. Other lines may give it, but it
    // must be a code codigoREDBC accepts, and a refused value is cleared.
    if (campos >= 21) {
        const QString p = l.campo(21);
        if (tipoEsc == TipoEsc::PlanoSau && tipoReg == 'P') {
            const std::optional<double> v = LerValor(p);
            if (!p.isEmpty() && (!v || *v != 0)) l.falha(kReducaoNaoInformar);
        } else if (!p.isEmpty()) {
            reducao = LerValor(p);
            if (!reducao || !c.codigoREDBC(*reducao)) {
                l.falha(kReducaoInvalida);
                reducao.reset();
            }
        }
    }

    // Already declared: the same provider's document, its series read as it is stored.
    if (!l.rejeitada() && !outros && !nfse) {
        // The duplicate search is narrowed to the same provider. The registration is pasted into
        // the text as an int, while the document goes in as a bound value.
        QString extra;
        QVariantList binds;
        if (prestInscNumero) {
            extra = QStringLiteral(" and s.svtPrestInscMun = %1").arg(*prestInscNumero);
        } else if (!prestDoc.isEmpty()) {
            extra = QStringLiteral(" and s.svtPrestCNPJCPF = ?");
            binds << prestDoc;
        }
        if (c.consultas
                .repetido({inscMun, compet, *seq}, especie, serie, numero, TabelaDocumento::Tomados,
                          extra, binds)
                .count > 0)
            l.falha(kJaIncluido);
    }
    if (l.rejeitada()) return Desfecho::Rejeitada;

    // The tax, and what was withheld held against it.
    double imposto = ArredValor(*valor * (vCPOM > 0 ? vCPOM : vAliq) / 100.0);
    double reduzido = 0, complemento = 0;
    if (tipoEsc == TipoEsc::RBRedBC && reducao && *reducao != 0) {
        const ReducaoDaLinha r = CalculaReducao(*valor, vAliq, *reducao);
        reduzido = r.reduzido;
        complemento = r.complemento;
        imposto = r.total();
    }
    // ST may exceed the tax by at most one cent, while RS and CPOM may not exceed it at all; the
    // 1e-9 absorbs floating error. With a tax of 100, ST 100.01 passes and RS 100.01 fails. Only
    // the first excess is reported.
    if (tipoEsc != TipoEsc::NFSE) {
        const QString calculado = FormatFloat(QStringLiteral("#,##0.00"), imposto);
        if (vST > 0 && vST - imposto > 0.01 + 1e-9)
            l.falha(QStringLiteral("*** Valor de substituição tributária informado é maior do que "
                                   "o valor calculado pelo programa: ") +
                    calculado);
        else if (vRS > 0 && vRS > imposto + 1e-9)
            l.falha(QStringLiteral("*** Valor de responsabilidade fiscal informado é maior do que "
                                   "o valor calculado pelo programa: ") +
                    calculado);
        else if (vRetCPOM > 0 && vRetCPOM > imposto + 1e-9)
            l.falha(QStringLiteral("*** Valor de Imposto retido de prestador de outro municipio "
                                   "(CPOM) informado é maior do que o valor calculado pelo "
                                   "programa: ") +
                    calculado);
        if (l.rejeitada()) return Desfecho::Rejeitada;
    }

    // Into the declaration.
    const BookkeepingKey key{inscMun, compet, *seq, tipoEsc, subDecl};
    // Editability is checked only after every field check has passed, so a locked bookkeeping
    // shows this message alone.
    if (!c.escrituracaoEditavel(key)) {
        l.falha(kSemDeclaracaoAberta);
        return Desfecho::Rejeitada;
    }
    static const QString insert = QStringLiteral(
        "insert into ServTom (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "svtTipoReg, svtSeqDoc, svtEspDoc, svtSerDoc, svtNumDoc, svtTipoServ, svtDtDoc, "
        "svtDtPag, svtValTot, svtValDed, svtAliqST, svtAliqRS, svtAliqCPOM, svtValST, "
        "svtValRS, svtValCPOM, svtPrestNome, svtPrestInscMun, svtPrestCNPJCPF, svtMatObra, "
        "svtImpReduzido, svtComplImposto, svtRedBaseCalc, svtMaterial, svtSubEmpreitado, "
        "svtImpostoPagoSubEmp) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Only the rate of the amount actually withheld is stored, and the other two stay null. When
    // nothing is withheld, all three are null.
    QVariant aliqST, aliqRS, aliqCPOMGravada;
    if (vST > 0)
        aliqST = vAliq;
    else if (vRS > 0)
        aliqRS = vAliq;
    else if (vRetCPOM > 0)
        aliqCPOMGravada = vCPOM;
    // Reduction is stored as null for PlanoSau kind P and whenever no non-zero code was accepted.
    const bool semReducao =
        (tipoEsc == TipoEsc::PlanoSau && tipoReg == 'P') || !reducao || *reducao == 0;
    const bool gravou = c.grava(
        [&] {
            // An electronic-invoice bookkeeping keeps only the last document the file gives it.
            if (tipoEsc == TipoEsc::NFSE) {
                // esqueceContador runs for the same key and table right after the delete, before
                // proximoDocumento below asks for the next number.
                c.db.exec(QStringLiteral("delete from ServTom where %1").arg(key.condition()));
                c.esqueceContador(key, QStringLiteral("ServTom"));
            }
            // The subcontract values are stored only for CCiv kind S. There all three optionals
            // are filled, since an unreadable one would have refused the line.
            insere(insert, {inscMun,
                            compet,
                            *seq,
                            tipoEsc,
                            subDecl,
                            QString(tipoReg),
                            c.proximoDocumento(key, QStringLiteral("ServTom")),
                            especie,
                            serie,
                            numero,
                            tipoServGravado,
                            Data(*data, c.db.engine()),
                            pagamento ? Data(*pagamento, c.db.engine()) : QVariant(),
                            *valor,
                            *dedutivel,
                            aliqST,
                            aliqRS,
                            aliqCPOMGravada,
                            vST,
                            vRS,
                            vRetCPOM,
                            nome,
                            prestInscNumero ? QVariant(*prestInscNumero) : QVariant(),
                            prestDoc.isEmpty() ? QVariant() : QVariant(prestDoc),
                            matriculaNumero ? QVariant(*matriculaNumero) : QVariant(),
                            reduzido,
                            complemento,
                            semReducao ? QVariant() : QVariant(*reducao),
                            subempreitada ? QVariant(*material) : QVariant(),
                            subempreitada ? QVariant(*subempreitado) : QVariant(),
                            subempreitada ? QVariant(*pagoSubempreiteiro) : QVariant()});
        },
        l, QStringLiteral("Erro de Gravacao no banco de dados:"), true, tipoEsc == TipoEsc::NFSE);
    // When the write fails, recusadaNaGravacao is given the key and table, and its result is the
    // line's outcome.
    return gravou ? Desfecho::Gravada : recusadaNaGravacao(l, key, QStringLiteral("ServTom"));
}

}  // namespace vardo::importacao
