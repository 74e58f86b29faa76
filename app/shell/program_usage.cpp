/*
 * Answers a command line whose first word asks for help or the version, and holds the usage text
 * as one UTF-8 constant. AnswerUsageRequest looks at that word alone, writes the answer to the
 * stream it is given and reports whether it did, so that the caller can tell a request from a
 * normal start. ProgramUsageText hands out the same constant, so both ways to the text give the
 * same bytes.
 */
#include "app/shell/program_usage.h"

#include <string>

#include "app/shell/optimize.h"

namespace {

// In the layout every program of optigrad prints: a usage line, the description,
// then lists under a heading, each item's names, two blanks and its text.
constexpr std::string_view kUsage = R"(Использование: optigrad [ФУНКЦИЯ] [/КЛЮЧ ...]
Максимум или минимум квадратичной функции двух или четырёх переменных
градиентным методом с постоянным шагом: окно с меню, таблица каждого прохода,
график поиска, запись и печать результата, справка по F1.
ФУНКЦИЯ — многочлен не выше второй степени от x1 … x4, до 79 символов, например
"F=x1^2+x2^2"; её предлагает первый расчёт (F5). Без неё —
"F=3+2*x1+12*x2-x1^2-2*x2^2".

Ключи:
  /NoMouse                    без мыши
  /EGA                        экран 640x200 (с /HI — 640x350)
  /VGA                        экран 640x350 (с /HI — 640x480)
  /CGA                        экран 320x200 (с /HI — 640x200)
  /MCGA                       экран 640x200 (с /HI — 640x480)
  /IBM8514                    экран 640x480 (с /HI — 1024x768)
  /HI                         второй режим выбранного экрана
  /pc                         другая раскраска окон и кнопок
  /FONT                       меню штриховым шрифтом 1
  /CCЧИСЛО                    цвет очистки экрана
  /SaveBack+, /SaveBack-      сохранять фон под окнами или нет
  /ReDraw+, /ReDraw-          перерисовывать всё или нет
  /Pages+, /Pages-            рисовать на второй странице или нет
  /XMS+, /XMS-                пользоваться XMS или нет
  /NoHalt                     при нехватке памяти не завершать работу
  /DD                         записывать нажатия клавиш в mubral.dem
                              (во временной папке)
  /DEMO                       отменяет /DD
  -h, --help                  эта справка
  --version                   версия

Переменные окружения:
  OPTIGRAD_HOST=headless      без экрана: ввод из сценария
                              OPTIGRAD_SCRIPT, картинки экрана в папку
                              OPTIGRAD_SHOTS
  OPTIGRAD_SCALE=integer      окно показывает экран только целыми
                              кратными
  OPTIGRAD_PRINTER=КОМАНДА    команда печати (через shell), иначе lp
  OPTIGRAD_PRINT_WAIT=СЕКУНДЫ
                              сколько ждать команду печати (30)
  OPTIGRAD_NET=ПАПКА|off      папка сетевых сообщений или без них
  OPTIGRAD_HOME=ПАПКА         папка настроек, журнала ошибок и прочих
                              файлов программы (~/.local/share/optigrad)
  OPTIGRAD_DATA=ПАПКА         папка шрифтов и справки

Ключи можно писать и строчными буквами: /nomouse.
)";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and the caller need not
// copy it.
std::string_view ProgramUsageText() {
    return kUsage;
}

// The count and the null test come first because building a string_view from a null pointer is
// undefined. The match is exact and looks at one place: "/EGA --help" gives false, since the first
// word is "/EGA", and so does "--HELP".
bool AnswerUsageRequest(int argc, const char* const* argv, std::FILE* out) {
    if (argc < 2 || argv[1] == nullptr) return false;
    const std::string_view word = argv[1];
    if (word == "--help" || word == "-h") {
        // The size counts bytes, not letters: a Cyrillic letter takes two in UTF-8.
        std::fwrite(kUsage.data(), 1, kUsage.size(), out);
    } else if (word == "--version") {
        // The temporary string gives %s its terminating zero and lives until the end of the
        // statement, so the pointer holds through the call.
        std::fprintf(out, "optigrad %s\n", std::string(ProgramVersion).c_str());
    } else {
        // Leaves before the flush, so `out` is untouched when the word is a function or a switch.
        return false;
    }
    std::fflush(out);
    return true;
}
