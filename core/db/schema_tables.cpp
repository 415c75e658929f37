// The tables of the database, their columns in order and their seed rows.
#include "core/db/schema_internal.h"

#include <QDate>
#include <QHash>

namespace ravik::schema_detail {

// Turns compact text declarations into the full list of table definitions, with final widths and
// seed rows, that creating or upgrading a database works from. buildSchemaTables parses the bill
// row first and derives its copies and the two baskets from it, then adds the monthly families,
// the single tables and the supplementary ones. Widenings and seed rows are applied last, over the
// finished list; a width, column name or value count that does not fit its declaration ends the
// program through qFatal. No database is touched here, so the operator row carries this marker
// text, to be replaced by a real hash when the rows are written.
const QString kOperatorPasswordHashSeed = QStringLiteral("<hash of the initial operator password>");

namespace {

// The bill row; dak1..dak12 and the spare copies have exactly these columns.
const char* const kBillRow =
    "YHBH nvarchar(9), XLBH smallint, SBBH nvarchar(6) not null, sbdz nvarchar(40), WJBH smallint,"
    "YHMC nvarchar(40), YHDZ nvarchar(30), YHDH nvarchar(20), LHRQ smalldatetime, YSXZ nvarchar(1),"
    "YHXZ SKFS JBDS smallint, KHQC nvarchar(40), KHYH nvarchar(3), YHZH nvarchar(25), SWDJH nvarchar(20),"
    "SFDJ FJFL WSCLFL SZYFL AQFL BWHF ZNJ float(53) not null default 0, ZNYF smallint,"
    "BYSF FJF WSCLF WSCQF WSCZNJ CZF AQF AQQF AQZNJ SSJE float(53) not null default 0,"
    "QYZZBZ SYZZBZ ZZBZ nvarchar(1), SFRQ smalldatetime, FPBH nvarchar(90), SFBZ KPBZ smallint,"
    "SYXD BYXD LSGW SYYS BYYS float(53) not null default 0, CBRQ smalldatetime, SBKJ CBBZ smallint,"
    "HBSL QFSL SSSL float(53) not null default 0, BEZU nvarchar(45),"
    "WSF WSQF WSFL WSZNJ float(53) not null default 0, WSFP nvarchar(8), WSPZ HBBZ smallint, WFXZ nvarchar(1),"
    "SELE bit, SFPJ CPH smallint, XFSB nvarchar(10), XFSL XFJE XFQF float(53) not null default 0,"
    "BMDM char(1), sfzh char(20), sjhm nvarchar(20)";

// Spelling and order matter to secondJournal: it drops ZRYH, WSFP, WSPZ, SZCZ and bezu by exact
// case and treats the last five columns, XFSB to BMDM, by position. A column added at the end
// would shift which ones it renames and retypes.
const char* const kCashJournal =
    "XLBH smallint, SBBH nvarchar(6), YHMC nvarchar(30), YHDZ nvarchar(30), YSXZ nvarchar(1), YHXZ smallint,"
    "SFDJ FJFL WSCLFL SZYFL AQFL BWHF ZNJ float(53), ZNYF smallint,"
    "BYSF FJF WSCLF WSCQF WSCZNJ CZF AQF AQQF AQZNJ SSJE float(53), SFRQ smalldatetime, FPBH nvarchar(9),"
    "SYXD BYXD BYYS QFSL float(53), SBKJ smallint, HBSL SSSL float(53), SKY nvarchar(8), QFBZ smallint,"
    "SFYX nvarchar(4), SFSJ nvarchar(8), ZFFS smallint, ZRYH nvarchar(3), WSF WSQF WSFL WSZNJ float(53),"
    "WSFP nvarchar(8), WSPZ SZCZ smallint, bezu nvarchar(50), XFSB nvarchar(50), XFSL XFJE XFQF float(53),"
    "BMDM char(1)";

// XFQF is the one column here that is not null, and it has no default, so an insert into
// yhht1..yhht12 must give it a value. YHMC, KHQC, KHYH and YHZH are narrower than in sf until
// kWidenings raises them.
const char* const kBankDebitPayment =
    "XLBH smallint, SBBH nvarchar(6), YHMC nvarchar(30), YHDZ nvarchar(30), YSXZ nvarchar(1), YHXZ smallint,"
    "KHQC nvarchar(30), KHYH nvarchar(3), YHZH nvarchar(22),"
    "SFDJ FJFL WSCLFL SZYFL AQFL BWHF ZNJ BYSF FJF WSCLF WSCQF WSCZNJ CZF AQF AQQF AQZNJ SSJE float(53),"
    "ZZBZ nvarchar(1), SFBZ smallint, BYYS float(53), SBKJ smallint, QFSL SSSL float(53), SFRQ smalldatetime,"
    "WSF WSQF WSFL WSZNJ float(53), XFSB nvarchar(50), XFSL XFJE float(53), XFQF float(53) not null,"
    "BMDM char(1)";

// BEZU is ntext, which has no width, so unlike KHQC, KHYH, ZRYH and HDLRY it needs no entry in
// kWidenings.
const char* const kCollectionDocument =
    "WYDH nvarchar(8), DZZS smallint, KHQC nvarchar(30), KHYH nvarchar(3), YHZH nvarchar(25), ZRYH nvarchar(3),"
    "BWHF ZNJ BYSF FJF WSCLF WSCQF WSCZNJ CZF AQF AQQF AQZNJ SSJE SXF float(53), WYRQ smalldatetime,"
    "KPBZ smallint, HDRQ smalldatetime, HDBZ smallint, SSSL float(53), HDLRY nvarchar(8),"
    "WSF WSQF WSFL WSZNJ float(53), BEZU ntext, sele nvarchar(1), xfsl xfje XFQF float(53)";

// YHMC (40) and YHZH (25) already have the widths of sf, so kWidenings lists only FPBH, YHDH,
// KHQC, KHYH and ZRYH for these tables.
const char* const kCollectionItem =
    "FPBH nvarchar(7), XLBH smallint, SBBH nvarchar(6), WYDH nvarchar(12), YHMC nvarchar(40), YHDZ nvarchar(30),"
    "YHDH nvarchar(7), YSXZ nvarchar(1), YHXZ SKFS JBDS smallint, KHQC nvarchar(30), KHYH nvarchar(3),"
    "YHZH nvarchar(25), ZRYH nvarchar(3), SFDJ FJFL WSCLFL SZYFL AQFL WSFL ZNJ WSZNJ float(53), ZNYF smallint,"
    "BYSF FJF WSCLF WSCQF WSCZNJ CZF AQF AQQF AQZNJ WSF WSQF SSJE float(53), SFRQ smalldatetime,"
    "SFBZ KPBZ smallint, SYXD BYXD BYYS HBSL SSSL QFSL float(53), SBKJ CBBZ smallint, CBRQ smalldatetime,"
    "HDBZ smallint, HDRQ smalldatetime, BEZU nvarchar(45), SELE nvarchar(1), WPBZ smallint, WSFP nvarchar(8),"
    "XFSB nvarchar(50), XFSL XFJE xfqf float(53), bmdm char(1)";

// Shared by dfsdl1, dfsdl and dfsdl3, so a change here alters all three. yfsdl, jsdl and jsdl2
// look alike but spell out their own lists: yfsdl has SENDtime in place of deadtime, and the other
// two have a 50-character userport and no userport1.
const char* const kMessage =
    "id numeric(18), mobile nvarchar(50), content nvarchar(200), deadtime datetime, status int,"
    "eid userid password nvarchar(50), userport nvarchar(4), userport1 nvarchar(400)";

// Both members point to string literals, which live as long as the program, so nothing owns or
// frees them. The column text is parsed only when buildSchemaTables runs; the compiler cannot
// notice a mistake in it.
struct Decl {
    // addSeeds and applyWidenings look tables up by exact case, so a name such as Sfbzk has to be
    // written there just as it is here.
    const char* name;
    // In the format parseColumns reads. Adjacent literals are joined with nothing between them, so
    // a line that another one continues must end with its own comma.
    const char* columns;
};

// Tables of one layout each, in creation order after the bill-row, journal and basket families.
const Decl kSettingsTables[] = {
    {"base", "SM nvarchar(12), ST float(53), MT nvarchar(25), CS nvarchar(10), BH nvarchar(20), XS float(53),"
             "BZ nvarchar(200), DK nvarchar(40), bmdm char(1), lasttime lasttime1 nvarchar(50), password nvarchar(50)"},
    {"BMJL", "BMDM nvarchar(10) not null,"
             "BMMC BMDH BMDZ BMDSDH1 BMDSDH2 BMDSDH3 BMFP BMDSP BMSBH BMWYP BMXJZYYH BMDYBH BMPGBH nvarchar(50),"
             "BMFP1 BMDSP1 BMKKFP BMKKDSP BMWYFP BMWYDSP nvarchar(20), BMSM nvarchar(10),"
             "BMXJDSP1 BMXJDSP2 nvarchar(50)"},
    {"BANKCODE", "CODE nvarchar(4), BANKNAME nvarchar(30), ZRYH nvarchar(3), ZRZH nvarchar(22), iin nvarchar(15),"
                 "SM nvarchar(20)"},
    {"SBKJK", "ZDYS float(53), SBKJ smallint, JBDS{1..8} smallint"},
    {"YSXZK", "YSXZ nvarchar(1), SZHY nvarchar(10), SFDJ FJFL WSCLFL SZYFL AQFL WSFL float(53), SM nvarchar(50),"
              "SH float(53)"},
    {"YHXZK", "KHXZ smallint, HZHY nvarchar(8)"},
    {"SKFSK", "SKFS smallint, FSHY nvarchar(12), BEZU nvarchar(20)"},
    {"Sfbzk", "SFBZ smallint, BZHY nvarchar(12)"},
    {"WFXZK", "WFXZ nvarchar(1), SZHY nvarchar(8), WSFL float(53)"},
    {"SFYUAN", "XILU float(53), CBYM nvarchar(8), SKDH RIGT float(53), SM nvarchar(50), BMDM nvarchar(10)"},
};

// Added after the five monthly families and before table1 and table2; the position of a table in
// the list is its creation order.
const Decl kWorkTables[] = {
    {"zhsj", "YHZH nvarchar(30), SSJE float(53), SBBH nvarchar(10), ZZBZ nvarchar(2), KHMC nvarchar(30), XLBH smallint"},
    {"znjjl", "jssj nvarchar(9), jsrq smalldatetime, jsbz nvarchar(9)"},
    {"rizhi", "d_ate datetime, bz nvarchar(500)"},
};

// Numbered ranges keep the wide report tables readable: in SPPB the line from DJ{1..18} to
// BNSFJE{1..18} alone stands for 90 columns. A series may be split when its widths differ, as QFMT
// is: 1 and 2 have 20 characters, 3 to 6 have 50.
const Decl kOtherTables[] = {
    // report results
    {"cbpb", "XLBH smallint, CBY nvarchar(10), SL1 SL2 SL3 BYYS float(53), cbrq datetime"},
    {"djpb", "YSXZ nvarchar(8), BYYS YSDJ FJF WSCLF WSCZNJ CZF AQF AQZNJ ZNJ WSF WSZNJ XFJE SSJE BYSF float(53),"
             "bmdm char(1)"},
    {"fppb", "SFFS nvarchar(12), FPSL WSSL float(53)"},
    {"kspb", "sm nvarchar(50), sfdj float,"
             "cbsl bysf bncbsl bnsf byssje bysssl bnssje bnsssl bnqfje snqfje wnqfje qbqfje float not null default 0,"
             "ysxz nchar(1), bmdm nchar(10), sh float"},
    {"sfpb", "sm nvarchar(50), SFFS nvarchar(12),"
             "BYYS SF FJF PWF WSCZNJ CZF AQF AQZNJ ZNJ WSF WSZNJ JE SFDJ XFJE float(53), BMDM char(2), xh float(53)"},
    {"wspb", "WSFX nvarchar(20), YSJE YSS CFJE CKS float(53), bmdm char(1), XLBH nvarchar(2)"},
    {"yhpb1", "ZYYH nvarchar(16), YJSF WYTS SKFP HJ YHKK float(53), CODE char(10)"},
    {"yhpb2", "ZYYH nvarchar(16), BYYS BYSF WSCLF WSCZNJ CZF AQF AQZNJ ZNJ WSF WSZNJ FJF SSJE xfje float(53),"
              "CODE char(10), BH char(1), BMDM char(1), XH int, BM nvarchar(50)"},
    {"SPPB", "TPBM nvarchar(40), D_ATE char(6), ZH char(10), SM{1..18} nvarchar(50),"
             "DJ{1..18} YSL{1..18} BNYSL{1..18} SFJE{1..18} BNSFJE{1..18} float(53),"
             "HJSL{1..3} HJJE{1..2} ZNJ{1..3} QT{1..10} QTBN{1..10} float(53),"
             "QFMT{1..2} nvarchar(20), QFMT{3..6} nvarchar(50), QFYF{1..6} int, QFSL{1..6} QFJE{1..6} float(53),"
             "BZ{1..2} nvarchar(100), ME{1..5} MM{1..5} nvarchar(50), bmdm char(1),"
             "byysl19 bysfje19 bnysl19 bnsfje19 float(53)"},
    // messaging
    {"dfsdl1", kMessage},
    {"dfsdl", kMessage},
    {"dfsdl3", kMessage},
    {"messgroup", "sjhm bz nvarchar(50)"},
    // created for the outside gateway and old tools; the system itself does not use them
    {"DHJL", "D_ate datetime, dhhm nvarchar(50), t_ime nchar(10), sm sybh syny char(10)"},
    {"fs", "XLBH smallint, SBBH nvarchar(6), YHMC nvarchar(14), YHDZ nvarchar(20), SYYS HBSL SYXD BYXD float(53),"
           "CBBZ smallint, SZHY nvarchar(4)"},
    {"jsdl", "id numeric(18), mobile nvarchar(50), content nvarchar(200), deadtime datetime, status int,"
             "eid userid password userport nvarchar(50)"},
    {"jsdl2", "id numeric(18), mobile nvarchar(50), content nvarchar(200), deadtime datetime, status int,"
              "eid userid password userport nvarchar(50)"},
    {"yfsdl", "id numeric(18), mobile nvarchar(50), content nvarchar(200), SENDtime datetime, status int,"
              "eid userid password nvarchar(50), userport nvarchar(4), userport1 nvarchar(400)"},
    {"receivefailed", "fmobile nvarchar(50), fcontent nvarchar(200), fsendtime datetime, fstate remark nvarchar(50)"},
    {"statureport", "id float(53), content nvarchar(200), eid userid nvarchar(50), smsstatu float(53),"
                    "updateTime datetime, client_id receiver nvarchar(50)"},
    {"updatemess", "updatetime nvarchar(50), updatemess nvarchar(250)"},
    {"ltx", "yhjl nvarchar(50), addip nvarchar(20), SM char(10), GBNY text, GBR char(10), GBRQ datetime"},
    {"SFY", "XILU smallint, CBYM nvarchar(8), SKDH float(53), RIGT ZN smallint"},
    {"YZPB", "YZDW nvarchar(30), BYYS BYSF FJF WSCLF WSCZNJ CZF AQF AQZNJ ZNJ WSF WSZNJ SSJE WSJE XFJE float(53)"},
    {"SFKS", "YHBH float(53), WJBH smallint, SBBH nvarchar(6), YHM nvarchar(20), YHDZ nvarchar(30), YHDH float(53),"
             "LHRQ smalldatetime, YSXZ nvarchar(1), JBDS smallint,"
             "SYXD BYXD SYYS BYYS PJYS BYSF QF ZNJ TBJE SSJE float(53), SFBZ smallint, SFRQ smalldatetime,"
             "KPBZ smallint, KHQC nvarchar(20), KHYH smallint, YHZH nvarchar(22), BEZU nvarchar(45), ZH nvarchar(22),"
             "SWDJH nvarchar(20), SKFS YHFK CBBZ smallint, CBRQ smalldatetime, BPBH nvarchar(6),"
             "KPBS SBKJ FPLX HBBZ smallint, YJ nvarchar(1), DYBZ smallint, ZBRQ smalldatetime, CBXD float(53),"
             "YHXZ nvarchar(4), QFSL MFQF SFSL TBSL BWHF float(53)"},
    {"sbyc", "YHBH nvarchar(9), XLBH float(53), SBBH nvarchar(6), SBDZ nvarchar(40), WJBH float(53),"
             "YHMC nvarchar(40), YHDZ nvarchar(30), YHDH nvarchar(7), LHRQ smalldatetime, YSXZ nvarchar(1),"
             "YHXZ SKFS JBDS CBZQ float(53), KHQC nvarchar(40), KHYH nvarchar(3), YHZH nvarchar(25), SWDJH nvarchar(20),"
             "SFDJ FJFL WSCLFL SZYFL AQFL BWHF ZNJ ZNYF BYSF FJF WSCLF CZF AQF SSJE float(53),"
             "QYZZBZ SYZZBZ ZZBZ nvarchar(1), SFRQ smalldatetime, FPBH nvarchar(9),"
             "SFBZ KPBZ SYXD BYXD LSGW SYYS BYYS float(53), CBRQ smalldatetime,"
             "SBKJ CBBZ HBSL QFSL SSSL SX float(53), BEZU nvarchar(45), WSF WSQF WSFL WSZNJ float(53),"
             "WSFP nvarchar(7), WSPZ float(53), ZBRQ smalldatetime, CBXD HBBZ float(53), WFXZ nvarchar(1),"
             "SELE nvarchar(1), SFPJ WSPJ WYPJ ZZPJ float(53), SFY nvarchar(10), CPH float(53), XFSB nvarchar(10),"
             "XFSL XFJE float(53)"},
};

// Columns that receive copies of wider columns (names, addresses, accounts, phones, routes,
// invoice numbers, operator and office names) are made at least as wide as their source, so a
// valid long value is stored instead of failing the payment or the report. "xjk*" names the
// twelve tables of a family.
struct Widening {
    // Either an exact, case-sensitive table name, or a stem with a trailing '*' that covers the
    // stem followed by a positive number.
    const char* table;
    // Compared without regard to case, since the declarations mix both.
    const char* column;
    // The width the column must have just before the change. It is a check, not a filter: any
    // other width ends the program.
    int from;
    int to;
};
// Each entry has to find its column, once for a single table and twelve times for a family. table1
// and table2 need entries only for the two columns basket narrows, XLBH and FPBH; their KHYH is
// already 4 wide because they are built from the widened bill row.
const Widening kWidenings[] = {
    {"base", "password", 50, 128},  // a password hash
    {"base", "BH", 20, 50},         // BMJL.BMMC
    {"BANKCODE", "ZRYH", 3, 4},     // BANKCODE.CODE, picked from the bank list
    {"xjk*", "YHMC", 30, 40},       // sf.YHMC
    {"xjk*", "FPBH", 9, 90},        // sf.FPBH: several invoice numbers
    {"xjk*", "SKY", 8, 25},         // operator name, base.MT
    {"xjk*", "ZRYH", 3, 50},        // BMJL.BMXJZYYH
    {"yhht*", "YHMC", 30, 40},      // sf.YHMC
    {"yhht*", "KHQC", 30, 40},      // sf.KHQC
    {"yhht*", "YHZH", 22, 25},      // sf.YHZH
    {"yhht*", "KHYH", 3, 4},        // sf.KHYH, then BANKCODE.ZRYH
    {"wyda*", "KHQC", 30, 40},      // sf.KHQC
    {"wyda*", "KHYH", 3, 4},        // sf.KHYH
    {"wyda*", "ZRYH", 3, 4},        // BANKCODE.ZRYH
    {"wyda*", "HDLRY", 8, 25},      // operator name, base.MT
    {"tsda*", "FPBH", 7, 90},       // sf.FPBH
    {"tsda*", "YHDH", 7, 20},       // sf.YHDH
    {"tsda*", "KHQC", 30, 40},      // sf.KHQC
    {"tsda*", "KHYH", 3, 4},        // sf.KHYH
    {"tsda*", "ZRYH", 3, 4},        // BANKCODE.ZRYH
    {"table1", "XLBH", 2, 6},       // sf.XLBH, a smallint as text
    {"table1", "FPBH", 9, 90},      // sf.FPBH
    {"table2", "XLBH", 2, 6},
    {"table2", "FPBH", 9, 90},
    {"djpb", "YSXZ", 8, 10},        // YSXZK.SZHY
    {"wspb", "XLBH", 2, 6},         // sf.XLBH, a smallint as text
    {"yhpb1", "ZYYH", 16, 30},      // BANKCODE.BANKNAME
    {"yhpb2", "ZYYH", 16, 30},      // BANKCODE.BANKNAME
    {"SPPB", "TPBM", 40, 50},       // BMJL.BMMC
    {"zhsj", "KHMC", 30, 40},       // sf.KHQC through the debit files, wyda.KHQC through the cooperative's
};

// The same rule for the bill row itself, before its copies (dak*, the spare tables, the baskets)
// are made from it, so they stay identical.
const Widening kBillRowWidenings[] = {
    {"sf", "KHYH", 3, 4}, // BANKCODE.CODE
};

// Takes the list by value, so changes stay in this copy and the result has to be used. The one
// entry today raises KHYH from 3 to 4.
QList<ColumnDef> widenedBillRow(QList<ColumnDef> bill)
{
    for (const Widening& w : kBillRowWidenings) {
        int hits = 0;
        for (ColumnDef& c : bill) {
            if (c.name.compare(QLatin1String(w.column), Qt::CaseInsensitive) != 0)
                continue;
            // A different width means kBillRow was edited without its entry. Stopping here keeps
            // the entry from silently overwriting a newer, perhaps larger, width.
            if (c.width != w.from)
                qFatal("schema: sf.%s is %d wide, not %d", w.column, c.width, w.from);
            c.width = w.to;
            ++hits;
        }
        // Zero hits means the entry names a column the bill row does not have, two or more that
        // the column is declared twice.
        if (hits != 1)
            qFatal("schema: widening of sf.%s matched %d columns", w.column, hits);
    }
    return bill;
}

// Leaves the seed lists empty and supplementary false; addSeeds and buildSchemaTables set them
// afterwards. QList shares its data until written to, so the members of a family hold one column
// list between them until a widening changes a table and gives it a copy of its own.
TableDef makeTable(const QString& name, const QList<ColumnDef>& columns)
{
    TableDef t;
    t.name = name;
    t.columns = columns;
    return t;
}

// Appends twelve tables numbered without a leading zero, for example dak1, dak2 and so on to
// dak12. applyWidenings relies on both the form of the names and the count of twelve.
void addFamily(std::vector<TableDef>& out, const QString& family, const QList<ColumnDef>& columns)
{
    for (int month = 1; month <= 12; ++month)
        out.push_back(makeTable(family + QString::number(month), columns));
}

// The second journal: the cash journal without the bank, receipt and station columns.
QList<ColumnDef> secondJournal(const QList<ColumnDef>& cash)
{
    // Matched by exact case, which is why bezu is in lower case here, as it is in kCashJournal.
    static const QStringList dropped{"ZRYH", "WSFP", "WSPZ", "SZCZ", "bezu"};
    QList<ColumnDef> out;
    for (const ColumnDef& c : cash) {
        if (!dropped.contains(c.name))
            out << c;
    }
    // Of the 52 journal columns 47 remain, and the last five, XFSB, XFSL, XFJE, XFQF and BMDM,
    // become xfsb to bmdm. The loop needs at least five columns to be left.
    for (int i = out.size() - 5; i < out.size(); ++i)
        out[i].name = out[i].name.toLower();
    // Fifth from the end is xfsb, a 50-character variable column in the cash journal but a fixed
    // char(10) here, so PostgreSQL pads its values with blanks and readers have to trim them.
    ColumnDef& xfsb = out[out.size() - 5];
    xfsb.type = ColumnType::Char;
    xfsb.width = 10;
    return out;
}

// The counter baskets: the bill row's first 68 columns, loosely typed, and the department.
QList<ColumnDef> basket(const QList<ColumnDef>& bill)
{
    // Cuts by position: of the 72 bill-row columns the first 68 run from YHBH to XFJE, leaving out
    // XFQF, BMDM, sfzh and sjhm. A column inserted before XFJE in kBillRow would push XFJE out of
    // both baskets unless the number grows with it.
    QList<ColumnDef> out = bill.mid(0, 68);
    for (ColumnDef& c : out) {
        // Constraint and default go together: an amount left out of an insert is null in a basket
        // where it would be 0 in sf, so reading and summing must allow for null.
        if (c.type == ColumnType::Float) {
            c.notNull = false;
            c.defaultValue.clear();
        }
        // A number in the bill row, text here. The width of 2 is what kWidenings expects for
        // table1 and table2 before it makes it 6, enough for any smallint: -32768 has six
        // characters.
        if (c.name == QLatin1String("XLBH")) {
            c.type = ColumnType::VarChar;
            c.width = 2;
        } else if (c.name == QLatin1String("SBBH")) {
            // SBBH is the only bill-row column besides the amounts that is not null, so after this
            // loop no basket column refuses null.
            c.notNull = false;
        } else if (c.name == QLatin1String("sbdz")) {
            c.name = QStringLiteral("SBDZ");
        } else if (c.name == QLatin1String("YHDZ")) {
            c.width = 40;
        } else if (c.name == QLatin1String("FPBH")) {
            // Goes from 90 down to 9, and kWidenings later takes both baskets from 9 back to 90.
            // Removing this line alone would make the width check there fail.
            c.width = 9;
        } else if (c.name == QLatin1String("SELE")) {
            // A bit, held as SmallInt, in the bill row but one character of text here, so a copy
            // between the two changes its type.
            c.type = ColumnType::VarChar;
            c.width = 1;
        }
    }
    // The bill row's own BMDM lies beyond the cut, so the column is added again, in lower case, as
    // the 69th.
    out << parseColumns("bmdm nchar(1)");
    return out;
}

// Checks everything before storing anything. A call replaces the seeds the table had, so all rows
// of one table have to come in a single call.
void seed(TableDef& t, const QStringList& columns, const QList<QVariantList>& rows)
{
    // TableDef::column ignores case, so this catches a missing column but not a difference in
    // spelling.
    for (const QString& c : columns) {
        if (!t.column(c))
            qFatal("schema: seed column %s.%s does not exist", qPrintable(t.name), qPrintable(c));
    }
    // Values are matched to columns by position only. A row with two values swapped passes this
    // check, so compare new rows with the column list by eye.
    for (const QVariantList& row : rows) {
        if (row.size() != columns.size())
            qFatal("schema: a seed row of %s has %d values for %d columns", qPrintable(t.name), int(row.size()),
                   int(columns.size()));
    }
    t.seedColumns = columns;
    t.seedRows = rows;
}

// Gives starting rows to sf and the ten settings tables; the others start empty. Columns a seed
// does not name take their default, or null where they have none.
void addSeeds(std::vector<TableDef>& tables)
{
    // Holds pointers into the vector, which stay valid only while no table is added or removed.
    // Keys are case-sensitive, and operator[] yields a null pointer for an unknown name, so each
    // name used below must exist exactly as written.
    QHash<QString, TableDef*> byName;
    for (TableDef& t : tables)
        byName.insert(t.name, &t);
    // An invalid QVariant, which Qt binds as SQL NULL. The rows keep it apart from "" and 0, which
    // are real values.
    const QVariant null;

    // The codes of this sample row exist in the lookup seeds below: YSXZ 1 with its SFDJ of 1.5,
    // YHXZ 1, SKFS 2, SBKJ 15, WFXZ 1, SFBZ 0 and BMDM 2. Change them together. sfzh is a char(20)
    // and is given at its full width in blanks; amounts not listed, such as FJFL, fall to their
    // default of 0.
    seed(*byName["sf"],
         {"YHBH", "XLBH", "SBBH", "sbdz", "WJBH", "YHMC", "YHDZ", "YHDH", "LHRQ", "YSXZ", "YHXZ", "SKFS", "JBDS",
          "KHQC", "KHYH", "YHZH", "SWDJH", "SFDJ", "ZNYF", "BYXD", "LSGW", "CBRQ", "SBKJ", "WSFL", "WFXZ", "SFBZ",
          "KPBZ", "CBBZ", "WSPZ", "HBBZ", "SELE", "XFSB", "BMDM", "sfzh", "sjhm"},
         {{"000000001", 1, "000001", "地址", 1, "示例水表", "地址", "", QDate(2015, 10, 19), "1", 1, 2, 0,
           "", "", "", "SLSB", 1.5, 0, -1, 50, QDate(2015, 10, 19), 15, 10, "1", 0,
           0, 0, 0, 0, 0, "", "2", QString(20, QLatin1Char(' ')), ""}});

    const QString fifteenOnes(15, QLatin1Char('1'));
    // SM alone does not identify a row: 最少滞纳金 occurs with 0 under bmdm 4 and with 0.01 under bmdm
    // 2, and the four 附加费 rows differ by ST, 1 to 4. Settings are kept as text in MT even when
    // they are numbers or times, as 0.01 and 23:00 are.
    seed(*byName["base"], {"SM", "ST", "MT", "CS", "BH", "BZ", "DK", "bmdm", "password"},
         {
             {"单位地址", null, "某某路900号", null, null, null, null, null, null},
             {"单位电话", null, "XXX-XXXXXXX", null, null, null, null, null, null},
             {"单位名称", null, "某某供水有限公司", null, null, null, null, "2", null},
             {"启用ID卡", null, "否", null, null, null, null, "2", null},
             // BZ: a stream-scrambled text that nothing reads back; no password is built in
             {"系统管理员", 0, null, "0", null, "000000000", null, "2", null},
             {"最少滞纳金", null, "0", null, null, null, null, "4", null},
             {"操作员", 1, "管理员", "88", "客户服务中心", "0", fifteenOnes, "5", kOperatorPasswordHashSeed},
             {"最少滞纳金", null, "0.01", null, null, null, null, "2", null},
             {"水费滞纳金", null, "否", null, null, null, null, "2", null},
             {"排污费滞纳金", null, "否", null, null, null, null, "2", null},
             {"卫生费滞纳金", null, "否", null, null, null, null, "2", null},
             {"治安费滞纳金", null, "否", null, null, null, null, "2", null},
             {"关机时间", null, "23:00", null, null, null, null, "2", null},
             {"滞纳金率", null, "0", null, null, null, null, "2", null},
             {"附加费", 1, "污水处理费", null, "按方数收费", null, null, null, null},
             {"附加费", 2, "卫生费", null, "按月定额收费（不用水不收费）", null, null, null, null},
             {"附加费", 3, "治安费", null, "按月定额收费（不用水不收费）", null, null, null, null},
             {"附加费", 4, "水资源费", null, "按方数收费", null, null, null, null},
         });

    // BMDM 2 is the code that the sample bill row, the SFYUAN row and ten of the base rows carry,
    // and BMMC is repeated as BH in the 操作员 row, so a change to either has to be made there as
    // well.
    seed(*byName["BMJL"],
         {"BMDM", "BMMC", "BMDH", "BMDZ", "BMDSDH1", "BMDSDH2", "BMDSDH3", "BMFP", "BMDSP", "BMSBH", "BMWYP",
          "BMXJZYYH", "BMDYBH", "BMPGBH", "BMFP1", "BMDSP1", "BMKKFP", "BMKKDSP", "BMWYFP", "BMWYDSP", "BMSM",
          "BMXJDSP1", "BMXJDSP2"},
         {{"2", "客户服务中心", "1234567", "地址", "1234567", "1234567", "1234567", "1", null, "2", "1", "666",
           "水表编号", "水表编号", "1", null, "1", "1", "1", "1", "营业", "1", "1"}});

    seed(*byName["BANKCODE"], {"CODE", "BANKNAME", "ZRYH", "ZRZH", "iin", "SM"},
         {{"999", "农村信用合作社", "999", "999", null, "银行划款"}});

    QList<QVariantList> sizes;
    const int kSizes[][2] = {{15, 50},      {20, 100},     {25, 150},     {40, 800},
                             {50, 1000},    {80, 3000},    {100, 5000},   {150, 15000},
                             {200, 20000},  {250, 30000},  {300, 50000},  {450, 100000}};
    // The pair {15, 50} becomes the row 15, 50.0, 0, 0, 0. The second number is made a double
    // because ZDYS is a float column; JBDS4 to JBDS8 are not seeded and stay null.
    for (const auto& s : kSizes)
        sizes << QVariantList{s[0], double(s[1]), 0, 0, 0};
    seed(*byName["SBKJK"], {"SBKJ", "ZDYS", "JBDS1", "JBDS2", "JBDS3"}, sizes);

    seed(*byName["YSXZK"], {"YSXZ", "SZHY", "SFDJ", "FJFL", "WSCLFL", "SZYFL", "AQFL", "WSFL", "SM", "SH"},
         {{"1", "居民", 1.5, 0.0, 0.27, 0.0, 8.0, 0.0, "生活用水", 1.0}});

    seed(*byName["YHXZK"], {"KHXZ", "HZHY"}, {{1, "个人"}, {2, "消防1"}});

    // The codes run from 1 to 5 and from 7 to 12, with no 6. Bill rows store the number in SKFS,
    // so renumbering would change the meaning of rows already saved.
    seed(*byName["SKFSK"], {"SKFS", "FSHY", "BEZU"},
         {{1, "银行储蓄划款", null}, {2, "交现金", null}, {3, "单位托收", ""}, {4, "开增值税票", ""},
          {5, "手开发票", ""}, {7, "欠费,已拆表", ""}, {8, "本公司职工", null}, {9, "暂缓收费", ""},
          {10, "单位代交", null}, {11, "销户拆表", null}, {12, "用户要求拆表", null}});

    // Codes 0 to 10 without a gap, stored by number in the SFBZ column of bill rows; 0 is the
    // state the sample row starts in.
    seed(*byName["Sfbzk"], {"SFBZ", "BZHY"},
         {{0, "未收"}, {1, "银行已划款"}, {2, "已收现金"}, {3, "委邮,已回"}, {4, "增值,已回"}, {5, "手开票收费"},
          {6, "送银行划款"}, {7, "托收,未回"}, {8, "免收1个月"}, {9, "已收支票"}, {10, "已分摊收费"}});

    seed(*byName["WFXZK"], {"WFXZ", "SZHY", "WSFL"}, {{"1", "居民", 10.0}});

    seed(*byName["SFYUAN"], {"XILU", "CBYM", "SKDH", "RIGT", "SM", "BMDM"},
         {{1.0, "抄表员", null, null, "城区", "2"}});
}

// Changes the widths in place, and only after every table is in the list, since the hit count at
// the end of each entry would otherwise come up short.
void applyWidenings(std::vector<TableDef>& tables)
{
    for (const Widening& w : kWidenings) {
        const QString target = QString::fromLatin1(w.table);
        const bool family = target.endsWith('*');
        const QString stem = family ? target.chopped(1) : target;
        int hits = 0;
        for (TableDef& t : tables) {
            // For xjk* the stem is xjk, and the rest of the name has to read as a number above 0:
            // xjk12 gives 12 and matches, while a tail that is not a number gives 0 and is
            // skipped. Without a '*' the whole name must be equal.
            if (family ? !(t.name.startsWith(stem) && t.name.mid(stem.size()).toInt() > 0) : t.name != stem)
                continue;
            for (ColumnDef& c : t.columns) {
                if (c.name.compare(QLatin1String(w.column), Qt::CaseInsensitive) != 0)
                    continue;
                // Also means that two entries for one column would have to chain, the second
                // starting from the width the first one set.
                if (c.width != w.from)
                    qFatal("schema: %s.%s is %d wide, not %d", qPrintable(t.name), w.column, c.width, w.from);
                c.width = w.to;
                ++hits;
            }
        }
        // Catches a misspelt table or column, which would otherwise leave the narrow width in
        // place unnoticed.
        if (hits != (family ? 12 : 1))
            qFatal("schema: widening of %s.%s matched %d columns", w.table, w.column, hits);
    }
}

} // namespace

// The list grows in creation order: sf, dak1..dak12 and five spare copies make 18 tables, the
// settings 28, the five monthly families 88, the work tables 91, the baskets 93 and the other
// tables 119. Five supplementary tables follow, 124 in all. The list is built anew on each call.
std::vector<TableDef> buildSchemaTables()
{
    std::vector<TableDef> tables;
    const QList<ColumnDef> bill = widenedBillRow(parseColumns(kBillRow));
    tables.push_back(makeTable(QStringLiteral("sf"), bill));
    addFamily(tables, QStringLiteral("dak"), bill);
    for (const char* spare : {"sftmp", "sf1", "sf2", "sff", "tmp"})
        tables.push_back(makeTable(QString::fromLatin1(spare), bill));

    for (const Decl& d : kSettingsTables)
        tables.push_back(makeTable(QString::fromLatin1(d.name), parseColumns(d.columns)));

    const QList<ColumnDef> cash = parseColumns(kCashJournal);
    addFamily(tables, QStringLiteral("xjk"), cash);
    // Derived from the journal as declared: the xjk* widenings are applied later and do not reach
    // skda1..skda12.
    addFamily(tables, QStringLiteral("skda"), secondJournal(cash));
    addFamily(tables, QStringLiteral("yhht"), parseColumns(kBankDebitPayment));
    addFamily(tables, QStringLiteral("wyda"), parseColumns(kCollectionDocument));
    addFamily(tables, QStringLiteral("tsda"), parseColumns(kCollectionItem));

    for (const Decl& d : kWorkTables)
        tables.push_back(makeTable(QString::fromLatin1(d.name), parseColumns(d.columns)));
    tables.push_back(makeTable(QStringLiteral("table1"), basket(bill)));
    tables.push_back(makeTable(QStringLiteral("table2"), basket(bill)));

    for (const Decl& d : kOtherTables)
        tables.push_back(makeTable(QString::fromLatin1(d.name), parseColumns(d.columns)));

    // The reading statistics by water-use type need this table; no script of the old system made it.
    TableDef byType = makeTable(QStringLiteral("cbpb1"),
                                parseColumns("ysxz nvarchar(10), yssm nvarchar(50), sfdj byys bysf float(53)"));
    // Marks a table that databases made by an earlier build may lack, which upgradeSchema goes by;
    // a table added to the schema later needs the mark too.
    byType.supplementary = true;
    tables.push_back(byType);
    // What a counter payment changed on its bill row besides the amounts its journal row keeps,
    // one row per journal row (month XJYF, journal rid XJRID, bill row SFRID): a cancellation
    // puts the bill row back as it was.
    TableDef restore = makeTable(QStringLiteral("zxhy"),
                                 parseColumns("XJYF smallint, XJRID SFRID int, SFBZ smallint, SFRQ smalldatetime,"
                                              "FPBH nvarchar(90), WSFP nvarchar(8)"));
    // FPBH (90) and WSFP (8) have the widths of the bill row, so a saved value fits and can be put
    // back whole. If sf is widened, widen them here as well.
    restore.supplementary = true;
    tables.push_back(restore);
    // Which file every row sent to a bank (or settled for the unit-payment disk) went into: one
    // fswj row per file a run wrote (PCH: the run, the rid of its first file; LX: the format;
    // ZD and LJ: the station and the file's full path there; RQ the day the name carries, SJ
    // when it was written; HS, JE: its rows and their sum; HPZY the digest of the last return
    // posted onto the run), and one fswjmx row per bill row
    // in it (WJID the file, SFRID and SBBH the bill row, JE its amount as sent). A row sent
    // again gets a newer line; its latest says where it is now.
    TableDef sentFiles = makeTable(QStringLiteral("fswj"),
                                   parseColumns("PCH int, WJMC nvarchar(60), LX nvarchar(4), KHYH nvarchar(10), BMDM nvarchar(10),"
                                                "ZD nvarchar(64), LJ nvarchar(255), RQ smalldatetime, SJ datetime, HS int,"
                                                "JE float(53), HPZY nvarchar(40)"));
    sentFiles.supplementary = true;
    tables.push_back(sentFiles);
    // WJID and SFRID hold rid values of other tables. rid appears in no column list, so nothing
    // here ties the two sides together.
    TableDef sentRows = makeTable(QStringLiteral("fswjmx"), parseColumns("WJID SFRID int, SBBH nvarchar(10), JE float(53)"));
    sentRows.supplementary = true;
    tables.push_back(sentRows);
    // Every bank return posted onto a run (PCH), by the digest of its lines (HPZY), with the
    // station (ZD) and the time (SJ): a return read again is known for what it is, whichever
    // return of the run was posted last.
    TableDef postedReturns = makeTable(QStringLiteral("fswjhp"), parseColumns("PCH int, HPZY nvarchar(40), ZD nvarchar(64), SJ datetime"));
    postedReturns.supplementary = true;
    tables.push_back(postedReturns);

    // Needs the widths that the declarations and basket left, and all twelve members of each
    // family, so a table that kWidenings names must be pushed before this call.
    applyWidenings(tables);
    // Comes after the last push_back, because it works through pointers to the tables inside the
    // vector.
    addSeeds(tables);
    return tables;
}

} // namespace ravik::schema_detail
