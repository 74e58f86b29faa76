// The objective read through the application's dialogs: the input line, the
// parser's error question and the reading box, each with its help topic.
#pragma once

#include <string>

// Asks for the objective through Dialogs() (ReadObjectiveWith). AppCancel is set
// when, and only when, the input dialog itself is cancelled; nothing changes then.
void ReadObjective();
// ConfirmReadingWith through Dialogs(): true when FuncCoef is what `accepted`
// says, or else when the user chose to go on with it in ReadingBox.
bool ConfirmReading(const std::string& accepted, bool readWhole);
