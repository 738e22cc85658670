// The three list reports' print runs against fixtures: the print records field by field, the
// order, the filters, the totals against the sums, the paging, and how a run ends.
#include "bank_totals.h"
#include "general_report.h"
#include "paycode_report.h"
#include "report_fixture.h"

#include "data_root.h"
#include "file_size_limit.h"
#include "station.h"

#include "zelta/banknotes.h"
#include "zelta/folders.h"
#include "zelta/picture.h"
#include "zelta/print/print_setup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace zelta;
using namespace zelta::reports;
using namespace zelta::reports::fixture;
using namespace zelta::testing;

namespace {

// Written year, month, day, so the reports' 05/01/2010 is this value. A number in this form
// compares in date order, which is what a first and last date of a period need.
constexpr std::int64_t kDate = 20100105;
// Thirteen characters with the trailing blank. The heading field is fifteen wide, so the tests
// expect it padded with two more blanks.
const std::string kVersion = "ZELTA 10.06f ";

// Each flag switches one banknote on with "S" or off with "N", in the order 100, 50, 20, 10, 5, 2,
// 1. The string must hold at least seven characters, since the loop reads seven without looking
// for an end.
ParametRec settings_with_notes(const char* flags = "SSSSSSS")
{
    ParametRec p;
    // Day, month, year here, unlike the payslip dates: 22062010 prints as 22/06/2010 in the
    // heading.
    p.set_dtsis(22062010);
    // The settings number the notes from 1 and the string from 0, so "NNSSSSS" turns off notes 1
    // and 2, the 100 and the 50.
    for (int k = 1; k <= 7; ++k)
        p.set_notas(k, std::string(1, flags[k - 1]));
    // Bank rows 1 and 2 get a code. Employees point at a row, and the bank report prints the code
    // found there: row 1 prints 001.
    p.set_tab_codibco(1, "001");
    p.set_tab_codibco(2, "237");
    return p;
}

// Stands in for the clock so that the printed time can be compared. Both parts have one digit, so
// the expected "09.05" also proves the zero padding.
bool fixed_clock(int& h, int& m)
{
    h = 9;
    m = 5;
    return true;
}

}  // namespace

// QtTest calls init before and cleanup after each test, and again for each data row, so every case
// starts with an empty data folder. A test writes its records, calls setup, runs a report on the
// two open files, then reads the print job back from the output folder and compares it field by
// field.
class ReportPrintTests : public QObject {
    Q_OBJECT

    std::unique_ptr<DataRoot> root_;
    // The folder the print jobs land in, as PDF and .prt files. Tests that expect no output check
    // that it holds no files.
    QString out_;
    std::unique_ptr<KeyedFile> funcion_;
    std::unique_ptr<KeyedFile> recibos_;

    // Opens both files for reading only, so the records must be written before this is called. A
    // failed QVERIFY marks the test as failed but returns from this helper alone, not from the
    // test that called it.
    void open_files()
    {
        funcion_ = std::make_unique<KeyedFile>(folders::data_file(Funcion::file_name()), Funcion::file_layout());
        recibos_ = std::make_unique<KeyedFile>(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        QVERIFY(funcion_->open(OpenMode::Input).ok());
        QVERIFY(recibos_->open(OpenMode::Input).ok());
    }

    // The step between writing the fixture and running a report: the print setup is made under the
    // report's own title, then the files are opened.
    void setup(std::string_view title)
    {
        QVERIFY(print::print_setup_call(title).ok());
        open_files();
    }

    // Employees 1 CARLOS (group 1), 2 ANA (group 3), 3 a reservation, 4 BRUNO without a
    // payslip on the date, 5 ANA again (group 1, bank row 2). Employees 1 and 4 have an unposted
    // payslip on the date, which no report lists.
    void standard_fixture()
    {
        // The arguments are code, name, group, bank row, account and check digit. An empty name
        // makes the record a reservation, whose payslips the reports skip.
        write_records(std::vector<Funcion>{employee(1, "CARLOS", 1, 1, 1234567, 8), employee(2, "ANA", 3, 1, 7654321, 0),
                                           employee(3, ""), employee(4, "BRUNO", 1), employee(5, "ANA", 1, 2, 5, 5)});
        // The arguments are code, date, type, cash part, bank part and the pairs of pay code and
        // value, with money in centavos. Type 1 prints as Adiantamento and type 2 as Salário. The
        // payslips that must stay out carry amounts of their own, so listing one by mistake
        // changes a total: the reservation's would add 99,00.
        write_records(std::vector<Recibos>{
            payslip(1, kDate, 1, 18750, 0, {{10, 18750}}),               // advance
            payslip(1, kDate, 2, 0, 100000, {{1, 150000}, {10, 18750}}),  // salary, same date
            payslip(2, 20091231, 2, 1000, 1000, {{10, 500}}),            // another date
            payslip(2, kDate, 2, 5000, 20000, {{1, 25000}}),
            payslip(3, kDate, 2, 9900, 0, {{10, 100}}),  // the reservation's
            payslip(4, 20100106, 2, 100, 0),
            payslip(5, kDate, 2, 0, 30000, {{10, 1}}),
            unposted(payslip(1, kDate, 5, 700, 9000, {{10, 9700}})),
            unposted(payslip(4, kDate, 2, 300, 4000, {{1, 4300}})),
        });
    }

private slots:
    void init()
    {
        root_ = std::make_unique<DataRoot>();
        out_ = QString::fromStdString((root_->path() / "pdf").string());
        // Must be set before a report runs, as it sends the job to files in this folder, where the
        // tests look for them.
        qputenv("ZELTA_PRINT_TO_PDF", out_.toUtf8());
    }
    void cleanup()
    {
        // The files are closed before the data folder they live in goes away.
        funcion_.reset();
        recibos_.reset();
        qunsetenv("ZELTA_PRINT_TO_PDF");
        root_.reset();
    }

    // ---- general report

    void general_lists_every_payslip_of_the_date_in_name_order()
    {
        // The full check of one printed job: header, lines in name order, then the totals record.
        // The expected amounts come from the five posted payslips of the date less the
        // reservation's, which leaves four lines.
        standard_fixture();
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        // The choice is date, order and group, and group 0 takes every group. The two empty
        // arguments leave the reads and the job options at their defaults, so that the fixed clock
        // can be passed after them.
        const RunResult r = report.run(*funcion_, *recibos_, {kDate, Order::Name, 0}, {}, {}, fixed_clock);
        QCOMPARE(int(r.kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030200", f));
        QCOMPARE(f.overlay, std::string("F030200 "));
        QCOMPARE(f.records.size(), std::size_t(6));  // header, four lines, totals
        QCOMPARE(f.records.front().group, std::string("CABEC   "));
        QCOMPARE(f.records.back().group, std::string("DETOT   "));
        const std::string& h = f.records.front().bytes;
        // The header, the lines and the totals share one record length, each using its own fields
        // of it.
        QCOMPARE(h.size(), GeneralLine::kLength);
        QCOMPARE(field(h, ListReportFrame::kVersion), std::string("ZELTA 10.06f   "));
        QCOMPARE(field(h, ListReportFrame::kDate), std::string("22/06/2010"));
        QCOMPARE(field(h, ListReportFrame::kTime), std::string("09.05"));
        QCOMPARE(field(h, ListReportFrame::kPage), std::string("0001"));
        QCOMPARE(field(h, GeneralLine::kDatarec), std::string("05/01/2010"));
        // In the totals record, five zero bytes stand at each of these offsets. The last one needs
        // a record of at least 369 bytes, since a shorter one would give a shorter string and fail
        // the comparison.
        for (std::size_t ctl : {0, 11, 61, 81, 96, 106, 115, 130, 145, 154, 163, 172, 181, 190, 199, 208, 223, 238, 257,
                                276, 285, 294, 303, 312, 321, 330, 339, 358, 364})
            QCOMPARE(f.records.back().bytes.substr(ctl, 5), std::string(5, '\0'));

        // ANA 2, ANA 5 (equal names by code), CARLOS 1 twice: the advance and the salary.
        const auto d = details(f);
        QCOMPARE(d.size(), std::size_t(4));
        QCOMPARE(field(d[0], GeneralLine::kCodifun), std::string("000002"));
        QCOMPARE(field(d[1], GeneralLine::kCodifun), std::string("000005"));
        QCOMPARE(field(d[2], GeneralLine::kCodifun), std::string("000001"));
        QCOMPARE(field(d[3], GeneralLine::kCodifun), std::string("000001"));
        // Four characters, so that the blank after the name is checked too and a longer name
        // starting with ANA would not pass.
        QCOMPARE(field(d[0], GeneralLine::kNomefun).substr(0, 4), std::string("ANA "));
        QCOMPARE(field(d[0], GeneralLine::kNrgrupo), std::string("3"));
        // Ten characters: nine for the edited amount and a closing blank. The net two lines below
        // is the sum of both parts, 50,00 in cash and 200,00 in the bank.
        QCOMPARE(field(d[0], GeneralLine::kVlcaixa), std::string("    50,00 "));
        QCOMPARE(field(d[0], GeneralLine::kVlbanco), std::string("   200,00 "));
        QCOMPARE(field(d[0], GeneralLine::kVltotal), std::string("   250,00 "));
        // 187,50 with every note: 1,1,1,1,1,1 and a blank under the 1.
        const char* advance[] = {"   1", "   1", "   1", "   1", "   1", "   1", "    "};
        // 100 + 50 + 20 + 10 + 5 + 2 makes 187, and no note covers the 0,50 left. A count of zero
        // prints as four blanks, not as a 0.
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(field(d[2], GeneralLine::note(i)), std::string(advance[i - 1]));
        // A zero cash part: blank cash and note columns, bank and net printed.
        QCOMPARE(field(d[3], GeneralLine::kVlcaixa), std::string(10, ' '));
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(field(d[3], GeneralLine::note(i)), std::string(4, ' '));
        QCOMPARE(field(d[3], GeneralLine::kVlbanco), std::string(" 1.000,00 "));

        // Totals equal the sums of the date's payslips; the count counts employees.
        const std::string& t = f.records.back().bytes;
        // Both sums are written out from the fixture: 237,50 in cash and 1.500,00 in the bank. The
        // net below them is a literal text, so it holds the result even if the edit function and
        // the report were wrong in the same way.
        QCOMPARE(field(t, GeneralLine::kTotVlcaixa), edit_blank_when_zero("ZZZ.ZZZ.ZZ9,99", 5000 + 18750));
        QCOMPARE(field(t, GeneralLine::kTotVlbanco), edit_blank_when_zero("ZZZ.ZZZ.ZZ9,99", 20000 + 100000 + 30000));
        QCOMPARE(field(t, GeneralLine::kTotVltotal), std::string("      1.737,50"));
        // 50,00 is one 50; 187,50 adds one of each but the 1.
        const char* notes[] = {"   1", "   2", "   1", "   1", "   1", "   1", "    "};
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(field(t, GeneralLine::total_note(i)), std::string(notes[i - 1]));
        QCOMPARE(field(t, GeneralLine::kCount), std::string("     3"));
        // Counts printed lines, so CARLOS's advance and salary make two here but one in the
        // printed count of 3.
        QCOMPARE(report.totals().lines, 4L);
        QVERIFY(QFile::exists(out_ + "/F030200-0001.pdf"));
    }

    void general_code_order_and_group()
    {
        // One report object runs twice, first for every group and then for group 3. The second job
        // must hold nothing of the first, neither its lines nor its page number.
        standard_fixture();
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        QCOMPARE(int(report.run(*funcion_, *recibos_, {kDate, Order::Code, 0}).kind), int(RunResult::Kind::Printed));
        QCOMPARE(int(report.run(*funcion_, *recibos_, {kDate, Order::Code, 3}).kind), int(RunResult::Kind::Printed));
        print::PrintFile all, group3;
        // The last argument picks the job by its number in the output folder: 1 for the run of
        // every group, 2 for the run of group 3.
        QVERIFY(read_job(out_, "F030200", all, 1));
        QVERIFY(read_job(out_, "F030200", group3, 2));
        std::vector<std::string> codes;
        for (const auto& d : details(all))
            codes.push_back(field(d, GeneralLine::kCodifun));
        QCOMPARE(codes, (std::vector<std::string>{"000001", "000001", "000002", "000005"}));
        const auto g = details(group3);
        QCOMPARE(g.size(), std::size_t(1));
        QCOMPARE(field(g[0], GeneralLine::kCodifun), std::string("000002"));
        // Each run is a job of its own from page 0001.
        QCOMPARE(field(group3.records.front().bytes, ListReportFrame::kPage), std::string("0001"));
    }

    void general_banknotes_are_the_payslip_entrys_data()
    {
        // One S or N per note from 100 down to 1, the cash part in centavos, and the expected
        // counts in the same order with 0 for a blank column.
        QTest::addColumn<QString>("flags");
        QTest::addColumn<qint64>("cash");
        QTest::addColumn<QString>("expected");
        QTest::newRow("187,50 every note") << "SSSSSSS" << qint64(18750) << "1,1,1,1,1,1,0";
        // With the 100 and 50 off, the 20 takes nine times, 180, and the 7 left goes to one 5 and
        // one 2.
        QTest::newRow("187,50 without 100 and 50") << "NNSSSSS" << qint64(18750) << "0,0,9,0,1,1,0";
        // Each note takes as much as it can, from the largest down: one 10, then one 2. The last
        // 1,00 has no note in use and stays uncovered, although one 5 and four 2s would make 13
        // exactly.
        QTest::newRow("13,00 only 10 5 2") << "NNNSSSN" << qint64(1300) << "0,0,0,1,0,1,0";
        // 246 fifties make 12.300, two 20s and one 5 make the other 45, and the 0,67 is dropped.
        QTest::newRow("12.345,67 without 100") << "NSSSSSS" << qint64(1234567) << "0,246,2,0,1,0,0";
        // 9.999 tens make 99.990, the largest count that fits the four-character column. The 9
        // left is one 5 and two 2s.
        QTest::newRow("99.999,00 without 100 50 20") << "NNNSSSS" << qint64(9999900) << "0,0,0,9999,1,2,0";
    }
    void general_banknotes_are_the_payslip_entrys()
    {
        QFETCH(QString, flags);
        QFETCH(qint64, cash);
        QFETCH(QString, expected);
        write_records(std::vector<Funcion>{employee(7, "JOAO")});
        // A single payslip with no bank part, so the totals record must show the same note counts
        // as the one line.
        write_records(std::vector<Recibos>{payslip(7, kDate, 2, cash, 0)});
        const ParametRec p = settings_with_notes(flags.toLatin1().constData());
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        QCOMPARE(int(report.run(*funcion_, *recibos_, {kDate, Order::Code, 0}).kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030200", f));
        const std::string line = details(f).at(0);
        // Works out the same counts with the function the payslip entry uses, to prove that the
        // report and the entry agree.
        const BanknoteCounts entry = banknote_breakdown(cash, notes_in_use(p));
        QStringList printed, counted;
        for (int i = 1; i <= 7; ++i) {
            const QString col = QString::fromStdString(field(line, GeneralLine::note(i))).trimmed();
            // The report leaves a zero count blank, so a blank column is read back as 0 to compare
            // it with the entry's number. The printed columns count from 1 and the entry's result
            // from 0.
            printed << (col.isEmpty() ? "0" : col);
            counted << QString::number(entry[i - 1]);
            QCOMPARE(field(f.records.back().bytes, GeneralLine::total_note(i)), field(line, GeneralLine::note(i)));
        }
        // Both lists are held against the expected text, not just against each other, so an error
        // common to both would still show.
        QCOMPARE(printed.join(','), expected);
        QCOMPARE(counted.join(','), expected);
    }

    void general_never_prints_a_wrong_number()
    {
        // A net of 123.456,78 does not fit the detail picture: the overflow mark, not 23.456,78;
        // the totals hold it whole. 10.003 notes do not fit a count: the mark, not 3.
        write_records(std::vector<Funcion>{employee(1, "A"), employee(2, "B")});
        // The first payslip is all bank and the second all cash. With only the 1 in use, the
        // 10.003,00 in cash needs 10.003 notes, five digits in a column of four.
        write_records(std::vector<Recibos>{payslip(1, kDate, 2, 0, 12345678), payslip(2, kDate, 2, 1000300, 0)});
        const ParametRec p = settings_with_notes("NNNNNNS");
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        QCOMPARE(int(report.run(*funcion_, *recibos_, {kDate, Order::Code, 0}).kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030200", f));
        const auto d = details(f);
        QCOMPARE(field(d[0], GeneralLine::kVltotal), std::string("********* "));
        QCOMPARE(field(d[0], GeneralLine::kVlbanco), std::string("********* "));
        QCOMPARE(field(d[1], GeneralLine::note(7)), std::string("****"));
        const std::string& t = f.records.back().bytes;
        // 123.456,78 + 10.003,00. The total adds the real amounts, not what the lines managed to
        // print, and its wider picture has room for them.
        QCOMPARE(field(t, GeneralLine::kTotVltotal), std::string("    133.459,78"));
        QCOMPARE(field(t, GeneralLine::total_note(7)), std::string("****"));
    }

    // ---- how a run ends, for every report

    void nothing_listed_opens_no_job()
    {
        // Each run leaves nothing for a different reason: a date without payslips, a group without
        // employees, a bank row nobody uses and a pay code no payslip carries. The result is
        // Nothing, which is kept apart from a failure.
        standard_fixture();
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport general(p, kVersion);
        QCOMPARE(int(general.run(*funcion_, *recibos_, {20200101, Order::Name, 0}).kind), int(RunResult::Kind::Nothing));
        QCOMPARE(int(general.run(*funcion_, *recibos_, {kDate, Order::Name, 9}).kind), int(RunResult::Kind::Nothing));
        BankTotals bank(p, kVersion);
        BankTotals::Choice bc;
        bc.date = kDate;
        bc.bank_row = 3;
        QCOMPARE(int(bank.run(*funcion_, *recibos_, bc).kind), int(RunResult::Kind::Nothing));
        PayCodeReport paycode(p, kVersion);
        PayCodeReport::Choice pc;
        pc.code = 99;
        // The period covers every date of the fixture, so the pay code alone is what leaves the
        // report empty.
        pc.first_date = 20000101;
        pc.last_date = 20201231;
        QCOMPARE(int(paycode.run(*funcion_, *recibos_, pc).kind), int(RunResult::Kind::Nothing));
        // Checked once after the four runs, so a file left by one of them is enough to fail.
        QVERIFY(QDir(out_).entryList(QDir::Files).isEmpty());
    }

    void a_damaged_record_ends_the_run_and_sends_nothing()
    {
        standard_fixture();
        // Overwrites ANA 2's payslip of the date, found by code, date and type. In code order
        // CARLOS's two payslips come before it, so the run has lines it could print and must still
        // send none of them.
        damage_record("RECIBOS.NVX", std::string(10, '\xFF'), Recibos::make_key(2, kDate, 2));
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        const RunResult r = report.run(*funcion_, *recibos_, {kDate, Order::Code, 0});
        QCOMPARE(int(r.kind), int(RunResult::Kind::Damaged));
        // The result names the file without its extension, and the status next to it carries what
        // the read answered.
        QCOMPARE(r.file, std::string("RECIBOS"));
        QVERIFY(!r.status.ok());
        QVERIFY(QDir(out_).entryList(QDir::Files).isEmpty());
    }

    void a_damaged_employee_ends_the_run()
    {
        standard_fixture();
        // The key of an employee is the code in six digits. BRUNO 4 has no posted payslip on the
        // date and would print nothing, yet his damaged record still ends the run.
        damage_record("FUNCION.NVX", std::string(3, 'x'), "000004");
        const ParametRec p = settings_with_notes();
        setup(kBankTitle);
        BankTotals bank(p, kVersion);
        BankTotals::Choice c;
        c.date = kDate;
        c.order = Order::Code;
        const RunResult r = bank.run(*funcion_, *recibos_, c);
        QCOMPARE(int(r.kind), int(RunResult::Kind::Damaged));
        QCOMPARE(r.file, std::string("FUNCION"));
        QVERIFY(QDir(out_).entryList(QDir::Files).isEmpty());
    }

    void a_print_failure_is_answered()
    {
        standard_fixture();
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        print::JobOptions nowhere;
        // The folder is not there, so the job fails for want of its overlay, though the records
        // themselves are good.
        nowhere.overlay_folder = root_->path() / "no-overlays";
        const RunResult r = report.run(*funcion_, *recibos_, {kDate, Order::Code, 0}, {}, nowhere);
        QCOMPARE(int(r.kind), int(RunResult::Kind::PrintFailed));
        QCOMPARE(int(r.print.code), int(print::Code::OverlayMissing));
        // No settings file at all: the open fails and says so.
        QFile::remove(QString::fromStdString(folders::work_file("FORMPRT.PRT").string()));
        // The same report object with default options again, so the missing settings file is now
        // the only cause. The code must change with it from OverlayMissing to SettingsMissing.
        const RunResult r2 = report.run(*funcion_, *recibos_, {kDate, Order::Code, 0});
        QCOMPARE(int(r2.kind), int(RunResult::Kind::PrintFailed));
        QCOMPARE(int(r2.print.code), int(print::Code::SettingsMissing));
        QVERIFY(QDir(out_).entryList(QDir::Files).isEmpty());
    }

    // A disk that fills while the report is written (part of a write taken, the rest refused)
    // fails the run told by that cause, with nothing of the job under a name; the next run,
    // with room, takes the first number.
    void a_disk_that_fills_fails_the_report_by_its_cause()
    {
        standard_fixture();
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        // A first run with enough room tells how large the finished PDF is, from which the limits
        // below are taken.
        const RunResult whole = report.run(*funcion_, *recibos_, {kDate, Order::Code, 0});
        QCOMPARE(int(whole.kind), int(RunResult::Kind::Printed));
        const QString first = out_ + "/F030200-0001";
        const rlim_t size = static_cast<rlim_t>(QFileInfo(first + ".pdf").size());
        // Both files of the job go, so that the folder is empty for the checks in the loop and
        // number 0001 is free again for the last run.
        QVERIFY(QFile::remove(first + ".pdf") && QFile::remove(first + ".prt"));
        // EFBIG is what a write past the process's file size limit answers. The limit plays the
        // full disk, and the text of this error is what the run must pass on.
        const std::string cause = std::strerror(EFBIG);
        // Stops the writing near the start, halfway and one byte before the end of the PDF. The
        // last case catches an error that shows only when the final bytes are written.
        for (const rlim_t room : {rlim_t{1024}, size / 2, size - 1}) {
            RunResult r;
            {
                // The limit holds for the whole process, so it lives in a block of its own around
                // the run and is gone before the checks.
                FileSizeLimit full(room);
                QVERIFY(full.set());
                r = report.run(*funcion_, *recibos_, {kDate, Order::Code, 0});
            }
            QCOMPARE(int(r.kind), int(RunResult::Kind::PrintFailed));
            QCOMPARE(int(r.print.code), int(print::Code::OutputFailed));
            // The detail must end with the cause, whatever stands before it. The sizes are
            // compared first because the subtraction is unsigned: with a detail shorter than the
            // cause it would wrap to a huge position and compare would throw.
            QVERIFY2(r.print.detail.size() >= cause.size() &&
                         r.print.detail.compare(r.print.detail.size() - cause.size(), cause.size(), cause) == 0,
                     r.print.detail.c_str());
            // Hidden files are listed too, so a partly written file under a dot name would also
            // fail the test.
            QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        QCOMPARE(int(report.run(*funcion_, *recibos_, {kDate, Order::Code, 0}).kind), int(RunResult::Kind::Printed));
        QVERIFY(QFile::exists(first + ".pdf") && QFile::exists(first + ".prt"));
    }

    void giving_up_on_a_held_payslip_prints_what_was_listed()
    {
        standard_fixture();
        // Keeps ANA 2's payslip locked for the whole test, as another user would, so the run's
        // read of it meets status 99.
        Holder other("RECIBOS.NVX", Recibos::make_key(2, kDate, 2));
        QVERIFY(other.held());
        const ParametRec p = settings_with_notes();
        setup(kGeneralTitle);
        GeneralReport report(p, kVersion);
        int asked = 0;
        ReportReads reads;
        // Takes the place of the report's own handling of a payslip read. It reads once and hands
        // the status back as it is; returning the 99 tells the run to stop waiting for the record,
        // while reading again would be a retry.
        reads.payslip = [&](const Read& read) {
            FileStatus s = read();
            if (s == "99")
                ++asked;
            return s;  // the operator's Esc: given up
        };
        const RunResult r = report.run(*funcion_, *recibos_, {kDate, Order::Code, 0}, reads);
        QCOMPARE(int(r.kind), int(RunResult::Kind::Printed));
        // Just one held read is met. After it the run stops asking and goes to the totals, so ANA
        // 5, later in code order, is not listed either.
        QCOMPARE(asked, 1);
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030200", f));
        QCOMPARE(details(f).size(), std::size_t(2));  // employee 1's two payslips
        // 187,50 + 1.000,00, the two payslips listed before the held one. The totals go with the
        // lines that were printed.
        QCOMPARE(field(f.records.back().bytes, GeneralLine::kTotVltotal), std::string("      1.187,50"));
    }

    // ---- a hire confirmation stopped between its steps, every report

    // CARLOS 1, and DIRCEU 20 confirmed into 70 but not done: 20 marked "P", the copy under 70
    // marked "E" with the group, bank row and account 20 had before they were changed. The
    // payslips of the date are filed under 20 (not moved), 70 (moved), or both (a move that
    // landed between the walk's two reads).
    void a_stopped_hire_confirmation_lists_its_payslips_once_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QString>("filed");
        QTest::addColumn<int>("order");
        const char* names[] = {"general", "bank", "paycode"};
        // Three reports, three ways of filing and two orders make 18 rows, each named after its
        // three choices.
        for (int report = 0; report < 3; ++report)
            for (const char* filed : {"20", "70", "both"})
                for (int order : {int(Order::Code), int(Order::Name)})
                    QTest::addRow("%s under %s %s", names[report], filed, order == int(Order::Code) ? "by code" : "by name")
                        << report << QString(filed) << order;
    }
    void a_stopped_hire_confirmation_lists_its_payslips_once()
    {
        QFETCH(int, report);
        QFETCH(QString, filed);
        QFETCH(int, order);
        // Group 1 and account 2222222-2 here, group 3 and 7777777-7 in the copy. The expected
        // lines show code 20 with the first pair, even for payslips filed under 70, so a line
        // built from the copy would stand out.
        Funcion live = employee(20, "DIRCEU", 1, 1, 2222222, 2);
        live.set_confirming_into(70);
        Funcion copy = employee(70, "DIRCEU", 3, 1, 7777777, 7);
        copy.set_confirming_from(20);
        write_records(std::vector<Funcion>{employee(1, "CARLOS", 1, 1, 1234567, 8), live, copy});
        std::vector<Recibos> rs{payslip(1, kDate, 2, 1000, 9000, {{10, 300}})};
        // Under "both" the same two payslips exist twice, once for each code. Listed twice they
        // would bring the net total to 4.575,00 instead of 2.337,50.
        for (std::int64_t code : {20, 70})
            if (filed == QString::number(code) || filed == "both") {
                // The salary is added before the advance, the reverse of the order expected in
                // print, so the lines cannot just follow the order of writing.
                rs.push_back(payslip(code, kDate, 2, 5000, 200000, {{1, 205000}, {10, 700}}));
                rs.push_back(payslip(code, kDate, 1, 18750, 0, {{10, 18750}}));
            }
        write_records(rs);
        const ParametRec p = settings_with_notes();
        setup(report == 0 ? kGeneralTitle : report == 1 ? kBankTitle : kPayCodeTitle);

        RunResult r;
        QStringList got, expected;
        QString total;
        print::PrintFile f;
        if (report == 0) {
            GeneralReport g(p, kVersion);
            r = g.run(*funcion_, *recibos_, {kDate, Order(order), 0});
            QVERIFY(read_job(out_, "F030200", f));
            for (const auto& d : details(f))
                got << QString::fromLatin1(field(d, GeneralLine::kCodifun) + "|" + field(d, GeneralLine::kNomefun).substr(0, 7) +
                                           "|" + field(d, GeneralLine::kNrgrupo) + "|" + field(d, GeneralLine::kVltotal));
            // One list serves both orders, since CARLOS comes before DIRCEU by name as well as by
            // code.
            expected = {"000001|CARLOS |1|   100,00 ", "000020|DIRCEU |1|   187,50 ", "000020|DIRCEU |1| 2.050,00 "};
            total = QString::fromLatin1(field(f.records.back().bytes, GeneralLine::kTotVltotal) + "|" +
                                        field(f.records.back().bytes, GeneralLine::kCount));
            // 100,00 + 187,50 + 2.050,00 for two employees: codes 20 and 70 are one person and
            // count once.
            QCOMPARE(total, QString("      2.337,50|     2"));
        } else if (report == 1) {
            BankTotals b(p, kVersion);
            BankTotals::Choice c;
            c.date = kDate;
            c.order = Order(order);
            // Both records of DIRCEU are in bank row 1, so the filter does not tell them apart and
            // the double listing has to be avoided elsewhere.
            c.bank_row = 1;
            c.amount = BankAmount::Net;
            r = b.run(*funcion_, *recibos_, c);
            QVERIFY(read_job(out_, "F030100", f));
            for (const auto& d : details(f))
                got << QString::fromLatin1(field(d, BankLine::kCodifun) + "|" + field(d, BankLine::kNomefun).substr(0, 7) +
                                           "|" + field(d, BankLine::kNrgrupo) + "|" + field(d, BankLine::kValue) + "|" +
                                           field(d, BankLine::kAccount));
            expected = {"000001|CARLOS |1|      100,00 |1234567-8 ", "000020|DIRCEU |1|      187,50 |2222222-2 ",
                        "000020|DIRCEU |1|    2.050,00 |2222222-2 "};
            QCOMPARE(QString::fromLatin1(field(f.records.back().bytes, BankLine::kTotal)), QString("    2.337,50 "));
        } else {
            PayCodeReport pc(p, kVersion);
            PayCodeReport::Choice c;
            // Pay code 10 has a different value in each payslip, 3,00, 187,50 and 7,00, so every
            // line can be told by its value and the total must be 197,50.
            c.code = 10;
            c.order = Order(order);
            c.first_date = c.last_date = kDate;
            r = pc.run(*funcion_, *recibos_, c);
            QVERIFY(read_job(out_, "F030300", f));
            for (const auto& d : details(f))
                got << QString::fromLatin1(field(d, PayCodeLine::kCodifun) + "|" + field(d, PayCodeLine::kNomefun).substr(0, 7) +
                                           "|" + field(d, PayCodeLine::kNrgrupo) + "|" + field(d, PayCodeLine::kValue));
            expected = {"000001|CARLOS |1|        3,00 ", "000020|DIRCEU |1|      187,50 ", "000020|DIRCEU |1|        7,00 "};
            QCOMPARE(QString::fromLatin1(field(f.records.back().bytes, PayCodeLine::kTotal)), QString("      197,50 "));
        }
        QCOMPARE(int(r.kind), int(RunResult::Kind::Printed));
        // The advance before the salary: by date and type, whichever code each was read under.
        QCOMPARE(got, expected);
    }

    // ---- paging, every report

    void paging_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("headers");  // record indexes of the headers
        // A general page holds 46 lines: the header is record 0, the lines are records 1 to 46,
        // and the next header is record 47. The break comes as soon as the page is full, so
        // exactly 46 lines give a second page with only the totals under its header, while 45 stay
        // on one.
        QTest::newRow("general 46") << 0 << 46 << QList<int>{0, 47};
        QTest::newRow("general 47") << 0 << 47 << QList<int>{0, 47};
        QTest::newRow("general 45") << 0 << 45 << QList<int>{0};
        // The bank page holds 60 lines, which puts the second header at record 61. The pay-code
        // page holds 58, which puts it at 59.
        QTest::newRow("bank 60") << 1 << 60 << QList<int>{0, 61};
        QTest::newRow("bank 61") << 1 << 61 << QList<int>{0, 61};
        QTest::newRow("paycode 58") << 2 << 58 << QList<int>{0, 59};
        QTest::newRow("paycode 57") << 2 << 57 << QList<int>{0};
        QTest::newRow("paycode 59") << 2 << 59 << QList<int>{0, 59};
    }
    void paging()
    {
        QFETCH(int, report);
        QFETCH(int, lines);
        QFETCH(QList<int>, headers);
        std::vector<Funcion> es;
        std::vector<Recibos> rs;
        for (int i = 1; i <= lines; ++i) {
            es.push_back(employee(i, "NOME"));
            // One payslip for each employee gives one line in each report: it has a cash part, a
            // bank part and pay code 1, which the pay-code report asks for.
            rs.push_back(payslip(i, kDate, 2, 100, 100, {{1, 200}}));
        }
        write_records(es);
        write_records(rs);
        const ParametRec p = settings_with_notes();
        const char* overlay = report == 0 ? "F030200" : report == 1 ? "F030100" : "F030300";
        setup(report == 0 ? kGeneralTitle : report == 1 ? kBankTitle : kPayCodeTitle);
        RunResult r;
        if (report == 0) {
            GeneralReport g(p, kVersion);
            r = g.run(*funcion_, *recibos_, {kDate, Order::Code, 0});
        } else if (report == 1) {
            BankTotals b(p, kVersion);
            BankTotals::Choice c;
            c.date = kDate;
            r = b.run(*funcion_, *recibos_, c);
        } else {
            PayCodeReport pc(p, kVersion);
            PayCodeReport::Choice c;
            c.code = 1;
            c.first_date = c.last_date = kDate;
            r = pc.run(*funcion_, *recibos_, c);
        }
        QCOMPARE(int(r.kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, overlay, f));
        QList<int> found;
        // Collects where the headers stand and checks each on the way. The first follows with a
        // line advance and the later ones with a page advance, so the job does not begin with an
        // empty page.
        for (int i = 0; i < int(f.records.size()); ++i)
            if (f.records[i].group == "CABEC   ") {
                found << i;
                QCOMPARE(int(f.records[i].advance), int(found.size() == 1 ? print::Advance::Line : print::Advance::Page));
                // The header just found is already in the list, so the size of the list is the
                // page number it must show, padded to four digits.
                QCOMPARE(field(f.records[i].bytes, ListReportFrame::kPage),
                         QString("%1").arg(found.size(), 4, 10, QLatin1Char('0')).toStdString());
            }
        QCOMPARE(found, headers);
        QCOMPARE(int(details(f).size()), lines);
        QCOMPARE(f.records.back().group, std::string("DETOT   "));
        // The page count the run returns must match the headers printed, including a last page
        // that holds only totals.
        QCOMPARE(r.pages, int(headers.size()));
    }

    // ---- bank totals

    void bank_lists_the_banks_payslips_with_the_chosen_amount_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<QStringList>("lines");  // code|type|value
        QTest::addColumn<QString>("total");
        // Amount 1 is the bank part, 2 the cash part and 3 the net. A payslip whose chosen amount
        // is zero is left out: CARLOS's advance has nothing in the bank and his salary nothing in
        // cash, so each is missing from one list and both are in the third.
        QTest::newRow("Valor Banco") << 1
                                     << QStringList{"000002|Salário|      200,00 ", "000001|Salário|    1.000,00 "}
                                     << "    1.200,00 ";
        QTest::newRow("Valor GRT") << 2
                                   << QStringList{"000002|Salário|       50,00 ", "000001|Adiantamento|      187,50 "}
                                   << "      237,50 ";
        QTest::newRow("Valor Total") << 3
                                     << QStringList{"000002|Salário|      250,00 ", "000001|Adiantamento|      187,50 ",
                                                    "000001|Salário|    1.000,00 "}
                                     << "    1.437,50 ";
    }
    void bank_lists_the_banks_payslips_with_the_chosen_amount()
    {
        QFETCH(int, amount);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        standard_fixture();
        const ParametRec p = settings_with_notes();
        setup(kBankTitle);
        BankTotals bank(p, kVersion);
        BankTotals::Choice c;
        // No order is set, and the expected lists have ANA before CARLOS, so the default is by
        // name.
        c.date = kDate;
        c.bank_row = 1;  // employee 5 is of row 2
        c.amount = static_cast<BankAmount>(amount);
        QCOMPARE(int(bank.run(*funcion_, *recibos_, c, {}, {}, fixed_clock).kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030100", f));
        QCOMPARE(f.records.front().bytes.size(), BankLine::kLength);
        QCOMPARE(field(f.records.front().bytes, BankLine::kCodibco), std::string("001"));
        QCOMPARE(field(f.records.front().bytes, BankLine::kDatarec), std::string("05/01/2010"));
        QStringList got;
        for (const auto& d : details(f)) {
            // The records hold Latin-1 text and this source UTF-8, so the fields are decoded
            // before they are compared with names such as Salário.
            got << QString::fromLatin1(field(d, BankLine::kCodifun)) + "|" +
                       QString::fromLatin1(field(d, BankLine::kTiporec)).trimmed() + "|" +
                       QString::fromLatin1(field(d, BankLine::kValue));
        }
        QCOMPARE(got, lines);
        const auto d = details(f);
        // Takes CARLOS's line from the end of the list, or from the start if the last line is
        // someone else's, to check his account.
        const std::string carlos = field(d.back(), BankLine::kCodifun) == "000001" ? d.back() : d.front();
        QCOMPARE(field(carlos, BankLine::kAccount), std::string("1234567-8 "));
        QCOMPARE(QString::fromLatin1(field(f.records.back().bytes, BankLine::kTotal)), total);
        // The bank report's totals record has its own offsets for the five zero bytes, fewer than
        // the general report's as it has no note columns.
        for (std::size_t ctl : {0, 11, 61, 81, 96, 106, 115, 136, 154, 162, 177, 192, 210})
            QCOMPARE(f.records.back().bytes.substr(ctl, 5), std::string(5, '\0'));
    }

    void bank_total_never_wraps()
    {
        // Two amounts of 6.000.000,00 make 12.000.000,00: past the picture, the overflow mark;
        // an amount of 10.000.000,00 is past it too.
        write_records(std::vector<Funcion>{employee(1, "A"), employee(2, "B"), employee(3, "C")});
        // 600000000 centavos still fits the picture and 1000000000 is the first amount that does
        // not, as 9.999.999,99 is the most it can show.
        write_records(std::vector<Recibos>{payslip(1, kDate, 2, 0, 600000000), payslip(2, kDate, 2, 0, 600000000),
                                           payslip(3, kDate, 2, 0, 1000000000)});
        const ParametRec p = settings_with_notes();
        setup(kBankTitle);
        BankTotals bank(p, kVersion);
        BankTotals::Choice c;
        c.date = kDate;
        c.order = Order::Code;
        QCOMPARE(int(bank.run(*funcion_, *recibos_, c).kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030100", f));
        const auto d = details(f);
        QCOMPARE(field(d[0], BankLine::kValue), std::string("6.000.000,00 "));
        QCOMPARE(field(d[2], BankLine::kValue), std::string("************ "));
        QCOMPARE(field(f.records.back().bytes, BankLine::kTotal), std::string("************ "));
        // The report's own total stays exact when the printed one is the overflow mark. 2200000000
        // is also more than a signed 32-bit integer can hold.
        QCOMPARE(bank.total(), Centavos(2200000000));
    }

    void bank_amount_edits()
    {
        // Twelve characters of edited amount and a closing blank. Zero prints as blanks, the
        // largest amount that fits fills all twelve, and one centavo more turns them into
        // asterisks.
        QCOMPARE(amount_13(123456), std::string("    1.234,56 "));
        QCOMPARE(amount_13(5), std::string("        0,05 "));
        QCOMPARE(amount_13(0), std::string(13, ' '));
        QCOMPARE(amount_13(999999999), std::string("9.999.999,99 "));
        QCOMPARE(amount_13(1000000000), std::string("************ "));
        QCOMPARE(account_text(employee(1, "X", 1, 1, 1234567, 8)), std::string("1234567-8 "));
        // The account is padded with zeros to seven digits, and a check digit of zero is still
        // printed.
        QCOMPARE(account_text(employee(1, "X", 1, 1, 42, 0)), std::string("0000042-0 "));
    }

    // ---- pay-code report

    void paycode_lists_every_payslip_of_the_period()
    {
        write_records(std::vector<Funcion>{employee(1, "CARLOS", 1), employee(2, "ANA", 3), employee(3, "")});
        // Cash and bank parts are zero throughout, so a payslip can be listed only for its pay
        // code. The dates stand on both ends of the period and one day outside each, which shows
        // that both ends belong to it.
        write_records(std::vector<Recibos>{
            payslip(1, 20100104, 2, 0, 0, {{10, 111}}),               // the day before: out
            payslip(1, 20100105, 1, 0, 0, {{10, 1000}}),              // first date
            payslip(1, 20100105, 2, 0, 0, {{1, 5}, {10, 2000}}),      // same date, type 2
            payslip(1, 20100120, 2, 0, 0, {{1, 5}}),                  // without the code
            payslip(1, 20100131, 4, 0, 0, {{10, 0}}),                 // last date, value zero
            payslip(1, 20100201, 2, 0, 0, {{10, 222}}),               // the day after: out
            payslip(2, 20100110, 6, 0, 0, {{3, 1}, {10, 9999999}}),
            payslip(3, 20100110, 2, 0, 0, {{10, 777}}),  // a reservation's
            unposted(payslip(1, 20100120, 5, 0, 0, {{10, 333}})),
            unposted(payslip(2, 20100131, 2, 0, 0, {{10, 444}})),
        });
        const ParametRec p = settings_with_notes();
        setup(kPayCodeTitle);
        PayCodeReport report(p, kVersion);
        PayCodeReport::Choice c;
        c.code = 10;
        // The pair of blanks ends the description in the heading, so "extra" must not be printed.
        c.description = "SALARIO FAMILIA  extra";
        c.first_date = 20100105;
        c.last_date = 20100131;
        QCOMPARE(int(report.run(*funcion_, *recibos_, c, {}, {}, fixed_clock).kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030300", f));
        const std::string& h = f.records.front().bytes;
        QCOMPARE(h.size(), PayCodeLine::kLength);
        QCOMPARE(field(h, PayCodeLine::kPeriod), std::string("05/01/2010 a 31/01/2010"));
        // The field is 34 wide: 19 characters of heading and 15 blanks.
        QCOMPARE(field(h, PayCodeLine::kPayCode), std::string("010-SALARIO FAMILIA") + std::string(15, ' '));
        QStringList got;
        for (const auto& d : details(f))
            got << QString::fromLatin1(field(d, PayCodeLine::kCodifun) + "|" + field(d, PayCodeLine::kDatarec) + "|") +
                       QString::fromLatin1(field(d, PayCodeLine::kTiporec)).trimmed() + "|" +
                       QString::fromLatin1(field(d, PayCodeLine::kValue)) + "|" +
                       QString::fromLatin1(field(d, PayCodeLine::kNrgrupo));
        // ANA comes first by name, then CARLOS by date and type. His payslip of the 31st has the
        // code with a value of zero: it is listed with a blank value, while the one of the 20th,
        // without the code, is not listed at all.
        QCOMPARE(got, (QStringList{"000002|10/01/2010|Rescisão|   99.999,99 |3",
                                   "000001|05/01/2010|Adiantamento|       10,00 |1",
                                   "000001|05/01/2010|Salário|       20,00 |1",
                                   "000001|31/01/2010|13º Salário|             |1"}));
        QCOMPARE(field(f.records.back().bytes, PayCodeLine::kTotal), std::string("  100.029,99 "));
        // 9999999 + 1000 + 2000 + 0 centavos, the same sum the totals record prints as 100.029,99.
        QCOMPARE(report.total(), Centavos(10002999));
        for (std::size_t ctl : {0, 11, 61, 81, 96, 106, 115, 136, 154, 182, 200, 239, 254})
            QCOMPARE(f.records.back().bytes.substr(ctl, 5), std::string(5, '\0'));
    }

    void paycode_total_never_wraps()
    {
        std::vector<Funcion> es;
        std::vector<Recibos> rs;
        // One hundred payslips of 99.999,99 make 9.999.999,00, which still fits the picture. The
        // 101st brings the total to 10.099.998,99 and is the first to overflow it.
        for (int i = 1; i <= 101; ++i) {
            es.push_back(employee(i, "N"));
            rs.push_back(payslip(i, kDate, 2, 0, 0, {{7, 9999999}}));
        }
        write_records(es);
        write_records(rs);
        const ParametRec p = settings_with_notes();
        setup(kPayCodeTitle);
        PayCodeReport report(p, kVersion);
        PayCodeReport::Choice c;
        c.code = 7;
        c.first_date = c.last_date = kDate;
        c.group = 0;
        QCOMPARE(int(report.run(*funcion_, *recibos_, c).kind), int(RunResult::Kind::Printed));
        print::PrintFile f;
        QVERIFY(read_job(out_, "F030300", f));
        QCOMPARE(field(f.records.back().bytes, PayCodeLine::kTotal), std::string("************ "));
        // The sum is kept whole behind the overflow mark: 1009999899 centavos.
        QCOMPARE(report.total(), Centavos(9999999) * 101);
    }

    void paycode_heading_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("heading");
        // The heading is the code in three digits, a hyphen and the description up to the first
        // two blanks in a row, so "  50%" is lost.
        QTest::newRow("cut at a pair of blanks") << 5 << "HORAS EXTRAS  50%" << "005-HORAS EXTRAS";
        QTest::newRow("single blanks kept") << 150 << "A B C" << "150-A B C";
        QTest::newRow("blank") << 12 << "" << "012-";
        // The limit of 34 counts the code and the hyphen, which leaves 30 characters for the
        // description.
        QTest::newRow("cut at 34") << 1 << QString(40, 'X') << "001-" + QString(30, 'X');
    }
    void paycode_heading()
    {
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QString, heading);
        // The function returns the heading without padding, so the blanks seen in the printed
        // record are added when the field is filled.
        QCOMPARE(QString::fromLatin1(pay_code_heading(code, description.toStdString())), heading);
    }
};

// Makes the main function, with the application object in place before the tests run. The class is
// declared in this source file and uses Q_OBJECT, so its generated .moc has to be included after
// it for the slots to be found.
QTEST_MAIN(ReportPrintTests)
#include "report_print_tests.moc"
