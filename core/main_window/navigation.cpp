/*
 * Holds the main window's buttons as two constant tables and answers questions from them. A
 * category row leads to a panel number, and the function rows with the same number are that
 * panel's buttons; each of these says which window or operation it starts and how. The slot lookup
 * searches the function table, so a child window's slot is written down in one place only. The
 * panel switch for child windows goes through the application context to the main window, so
 * callers need not know its type.
 */
#include "core/main_window/navigation.h"

#include "core/app_context.h"
#include "core/main_window/main_window.h"

namespace ravik {

// Panels 4, 6 and 7 carry one right for the whole panel (6, 12 and 13), and their function buttons
// have right 0. Panels 3, 5 and 8 have 0 here, and the rights used there stand on single function
// buttons. The title repeats the caption without its leading blanks.
const std::vector<CategoryButton>& categoryButtons()
{
    static const std::vector<CategoryButton> buttons = {
        {"RxSpeedButton6", "  用户管理", "用户管理", 3, 0},
        {"RxSpeedButton7", "水表管理", "水表管理", 4, 6},
        {"RxSpeedButton8", "  水费征收", "水费征收", 5, 0},
        {"RxSpeedButton9", "  资料查询", "资料查询", 6, 12},
        {"RxSpeedButton10", "  汇总报表", "汇总报表", 7, 13},
        {"RxSpeedButton11", "  系统管理", "系统管理", 8, 0},
    };
    return buttons;
}

// The table is built on the first call and not changed afterwards, so references to its rows stay
// valid while the program runs. A row's className must match the name under which the window or
// operation is registered, since the text is the only link between them.
const std::vector<FunctionButton>& functionButtons()
{
    using M = OpenMode;
    // Every Child row names its slot. Modal and Operation rows stop at the mode and take the
    // defaults, slot -1 and bringForward true. The object name is different in each row, but the
    // class name is not: two buttons of panel 5 open TForm866. Rows of one group stand next to
    // each other, and a new row should keep to that.
    static const std::vector<FunctionButton> buttons = {
        {3, "", "RxSpeedButton2", "用户登记", 3, "TForm11", M::Child, SlotTForm11},
        {3, "", "RxSpeedButton1", "资料修改", 4, "TForm2", M::Child, SlotTForm2},
        {3, "", "RxSpeedButton4", "客服查询", 11, "TForm19", M::Child, SlotTForm19, false},
        {3, "", "RxSpeedButton3", "消防管理", 4, "TForm351", M::Modal},
        {3, "", "RxSpeedButton5", "消防分摊", 4, "TForm301", M::Modal},
        {3, "", "RxSpeedButton80", "短信平台", 4, "TFormMESS", M::Modal},

        {4, "", "RxSpeedButton16", "抄表派工", 0, "TForm88088", M::Modal},
        {4, "", "RxSpeedButton14", "抄表回填", 0, "TForm9303", M::Modal},
        {4, "", "RxSpeedButton12", "线路调整", 0, "TForm62", M::Child, SlotTForm62, false},
        {4, "", "RxSpeedButton13", "手工输入", 0, "TFORM998", M::Modal},
        {4, "", "RxSpeedButton15", "导常表处理", 0, "TForm55", M::Modal},
        {4, "", "RxSpeedButton37", "换表处理", 0, "TForm279", M::Modal},

        {5, "现金收费", "RxSpeedButton17", "门市收费", 7, "TForm31", M::Child, SlotTForm31},
        {5, "银行扣款", "RxSpeedButton21", "制划款文件", 8, "TForm20", M::Modal},
        {5, "银行扣款", "RxSpeedButton39", "返回扣款文件", 8, "TForm22", M::Modal},
        {5, "银行托收", "RxSpeedButton19", "托收做账", 9, "TForm94", M::Modal},
        {5, "银行托收", "RxSpeedButton20", "回单录入", 9, "TForm83", M::Child, SlotTForm83},
        {5, "银行托收", "RxSpeedButton38", "单据查询", 9, "TForm84", M::Child, SlotTForm84},
        {5, "单位代交", "RxSpeedButton18", "单位制盘", 10, "MakeUnitPaymentDisk", M::Operation},
        {5, "票据打印", "RxSpeedButton40", "打印划款发票", 0, "TForm52", M::Child, SlotTForm52},
        {5, "票据打印", "RxSpeedButton41", "打印划款代收票", 0, "TForm53", M::Child, SlotTForm53},
        {5, "票据打印", "RxSpeedButton42", "打印催收通知单", 0, "TForm30", M::Child, SlotTForm30},
        {5, "票据打印", "RxSpeedButton69", "打印现金通知单", 0, "TForm300", M::Child, SlotTForm300},
        {5, "票据打印", "RxSpeedButton60", "委邮凭证打印", 0, "TForm699", M::Child, SlotTForm699},
        {5, "票据打印", "RxSpeedButton61", "委邮清单打印", 0, "TForm97", M::Modal},
        {5, "票据打印", "RxSpeedButton62", "委邮发票打印", 0, "TForm25", M::Child, SlotTForm25},
        {5, "票据打印", "RxSpeedButton63", "委邮代收票打印", 0, "TForm114", M::Child, SlotTForm114},
        {5, "票据打印", "RxSpeedButton64", "信社增值票清单", 0, "TForm8666", M::Modal},
        {5, "票据打印", "RxSpeedButton65", "信社委邮清单", 0, "TForm866", M::Modal},
        {5, "票据打印", "RxSpeedButton66", "增值违约金打印", 0, "TForm124", M::Modal},
        {5, "票据打印", "RxSpeedButton67", "增值代收票打印", 0, "TForm26", M::Child, SlotTForm26},
        {5, "票据打印", "RxSpeedButton68", "增值清单打印", 0, "TForm866", M::Modal},

        {6, "", "RxSpeedButton22", "未交水费用户", 0, "TForm13", M::Modal},
        {6, "", "RxSpeedButton23", "未完成抄表用户", 0, "TForm12", M::Modal},
        {6, "", "RxSpeedButton24", "多月未交用户", 0, "TForm14", M::Modal},
        {6, "", "RxSpeedButton25", "已拆水表用户", 0, "TForm17", M::Modal},
        {6, "", "RxSpeedButton26", "单位托收资料", 0, "TForm966", M::Modal},
        {6, "", "RxSpeedButton53", "按性质统计查询", 0, "TForm96", M::Modal},
        {6, "", "RxSpeedButton54", "暂缓收费用户", 0, "TForm15", M::Modal},
        {6, "", "RxSpeedButton55", "按立户日期查询", 0, "TForm9913", M::Modal},

        {7, "", "RxSpeedButton27", "现金明细报表", 0, "TForm101", M::Modal},
        {7, "", "RxSpeedButton28", "收款方式月报表", 0, "TForm41", M::Modal},
        {7, "", "RxSpeedButton29", "按价格统计报表", 0, "TForm40", M::Modal},
        {7, "", "RxSpeedButton30", "收款方式按银行报表", 0, "TForm44", M::Modal},
        {7, "", "RxSpeedButton31", "水费收入月报表", 0, "TForm1144", M::Modal},
        {7, "", "RxSpeedButton47", "卫生费月报表", 0, "TForm39", M::Modal},
        {7, "", "RxSpeedButton48", "治安费月报表", 0, "TForm399", M::Modal},
        {7, "", "RxSpeedButton49", "排污费月报表", 0, "TForm539", M::Modal},
        {7, "", "RxSpeedButton50", "发票使用情况报表", 0, "TForm43", M::Modal},
        {7, "", "RxSpeedButton51", "抄表统计报表", 0, "TForm45", M::Modal},
        {7, "", "RxSpeedButton52", "按银行统计报表", 0, "TForm42", M::Modal},
        {7, "", "RxSpeedButton70", "水量销售及回收报表", 0, "TForm4101", M::Modal},

        {8, "", "RxSpeedButton32", "系统设置", 1, "TForm63", M::Modal},
        {8, "", "RxSpeedButton36", "基本设置", 2, "TForm3", M::Child, SlotTForm3},
        {8, "", "RxSpeedButton33", "部门管理", 0, "TFORMBM", M::Modal},
        {8, "", "RxSpeedButton35", "操作员管理", 0, "TForm34", M::Modal},
        {8, "", "RxSpeedButton34", "数据备份", 0, "Tback", M::Modal},
        {8, "", "RxSpeedButton43", "操作日志", 0, "TRZ", M::Modal},
        {8, "", "RxSpeedButton44", "附加费说明", 0, "TFJFSM", M::Modal},
        {8, "", "RxSpeedButton45", "报表设计器", 0, "TForm912", M::Modal},
        {8, "", "RxSpeedButton46", "数据结转", 5, "TForm38", M::Modal},
    };
    return buttons;
}

// Searches the rows in order and compares the class name exactly, including case. TForm31 gives
// SlotTForm31, while TForm20 gives -1 because its row is Modal; an unknown name gives -1 too.
int mdiSlotOf(const QString& className)
{
    for (const FunctionButton& b : functionButtons())
        if (b.mode == OpenMode::Child && className == QLatin1String(b.className))
            return b.slot;
    return -1;
}

void showCategoryPanel(int panel)
{
    // The cast gives null both when no main window is set and when the object is not a TFORM1, so
    // either case ends quietly. The panel number is passed on unchecked.
    if (auto* w = qobject_cast<TFORM1*>(appContext().MainWindow.data()))
        w->ShowCategoryPanel(panel);
}

} // namespace ravik
