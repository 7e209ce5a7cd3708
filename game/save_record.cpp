#include "game/save_record.h"

SaveRecord saveRecord;

void LoadSaveRecord() {}
void WriteSaveRecord() {}
void RecordMeasurement(const MeasurementTally&) {}
void RecordMinuteRun(int32_t, int32_t, int32_t) {}
