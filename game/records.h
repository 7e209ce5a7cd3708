// The records screen: tabs over two tables and two graphs of the save record.
#pragma once

constexpr unsigned int recordsPalette[6] = {0xff5555, 0x99ff99, 0x55ffff,
                                            0xffaa55, 0xffff00, 0xff55ff};

void RunRecords();
void DrawMeasurementTable();
void DrawMinuteTable();
void DrawMeasurementGraph();
void DrawMinuteGraph();
