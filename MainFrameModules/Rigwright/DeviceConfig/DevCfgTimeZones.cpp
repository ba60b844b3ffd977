/*
 * Holds the time zone list as rows of text and maps each row to a numeric zone code. The two
 * tables are tied by position only: kRowRanges refers to rows of kTimeZoneRows by index, so
 * neither can be reordered or extended alone. ZoneCodeOfRow goes from row to code and answers -1
 * for a row outside the list, a value that IsKnownZoneCode rejects. Several rows can share a code,
 * so a code alone does not identify the row it came from: code 1 belongs to rows 45 to 50.
 */
#include "DeviceConfig/DevCfgTimeZones.h"

#include "Keystone/TimeZone.h"

namespace Rigwright {

namespace {

// A run of neighbouring rows that share one code, which here means one UTC offset as written in
// the row texts. The runs follow each other from row 0 to row 127 without a gap or an overlap, and
// a new run has to keep that. Codes do not follow row order: 0 to 19 go east from UTC to +13:00,
// 20 to 32 go west from -01:00 to -12:00, and 34 to 39 are offsets scattered among them, such as
// 36 for -09:30. No run has code 33.
struct RowRange {
    int first;
    // Inclusive, so a run of a single row has first equal to last, as with {68, 68, 4} for Tehran.
    int last;
    int code;
};

// The rows of each zone code, in row order.
const RowRange kRowRanges[] = {
    {0, 0, 32},     {1, 1, 31},     {2, 3, 30},     {4, 4, 36},     {5, 6, 29},     {7, 9, 28},
    {10, 12, 27},   {13, 17, 26},   {18, 24, 25},   {25, 30, 24},   {31, 31, 23},   {32, 38, 22},
    {39, 39, 21},   {40, 41, 20},   {42, 44, 0},    {45, 50, 1},    {51, 61, 2},    {62, 67, 3},
    {68, 68, 4},    {69, 76, 5},    {77, 77, 6},    {78, 80, 7},    {81, 82, 8},    {83, 83, 9},
    {84, 86, 10},   {87, 87, 11},   {88, 93, 12},   {94, 99, 13},   {100, 100, 37}, {101, 101, 38},
    {102, 105, 14}, {106, 107, 15}, {108, 112, 16}, {113, 113, 34}, {114, 118, 17}, {119, 122, 18},
    {123, 123, 39}, {124, 126, 19}, {127, 127, 35},
};

}  // namespace

// Rows are sorted by offset from west to east, and their index is what kRowRanges counts. A row
// inserted in the middle moves all later ones: one added after row 44 means ending the run of code
// 0 at 45 and adding 1 to both bounds of every run behind it. The declared size must change too,
// since a shorter list would leave empty rows at the end. The second string cannot be derived from
// the first, as the Montevideo row with "MondVeeDya" shows, so it has to be kept exactly as it
// stands wherever it is compared or stored.
const TimeZoneRow kTimeZoneRows[kTimeZoneRowCount] = {
    {"(UTC-12:00) International Date Line West", "InternationalDateLineWest"},
    {"(UTC-11:00) Coordinated Universal Time-11", "UTC-11"},
    {"(UTC-10:00) Aleutian Islands", "AleutianIslands"},
    {"(UTC-10:00) Hawaii", "Hawaii"},
    {"(UTC-09:30) Marquesas Islands", "MarquesasIslands"},
    {"(UTC-09:00) Alaska", "Alaska"},
    {"(UTC-09:00) Coordinated Universal Time-09", "UTC-09"},
    {"(UTC-08:00) Baja California", "LowerCalifornia"},
    {"(UTC-08:00) Coordinated Universal Time-08", "UTC-08"},
    {"(UTC-08:00) Pacific Time (US & Canada)", "Pacifictime"},
    {"(UTC-07:00) Arizona", "Arizona"},
    {"(UTC-07:00) Chihuahua, La Paz, Mazatlan", "Chihuahua"},
    {"(UTC-07:00) Mountain Time (US & Canada)", "Mountaintime"},
    {"(UTC-06:00) Central America", "CentralAmerica"},
    {"(UTC-06:00) Central Time (US & Canada)", "Middletime"},
    {"(UTC-06:00) Easter Island", "EasterIsland"},
    {"(UTC-06:00) Guadalajara, Mexico City, Monterrey", "Guadalajara"},
    {"(UTC-06:00) Saskatchewan", "Saskatchewan"},
    {"(UTC-05:00) Bogota, Lima, Quito, Rio Branco", "Bogota"},
    {"(UTC-05:00) Chetumal", "Chetumal"},
    {"(UTC-05:00) Eastern Time (US & Canada)", "Easterntime"},
    {"(UTC-05:00) Haiti", "Haiti"},
    {"(UTC-05:00) Havana", "Havana"},
    {"(UTC-05:00) Indiana (East)", "Indiana"},
    {"(UTC-05:00) Turks and Caicos", "Turks"},
    {"(UTC-04:00) Asuncion", "Asuncion"},
    {"(UTC-04:00) Atlantic Time (Canada)", "Atlantictime"},
    {"(UTC-04:00) Caracas", "Caracas"},
    {"(UTC-04:00) Cuiaba", "Cuiaba"},
    {"(UTC-04:00) Georgetown, La Paz, Manaus, San Juan", "Georgetown"},
    {"(UTC-04:00) Santiago", "Santiago"},
    {"(UTC-03:30) Newfoundland", "Newfoundland"},
    {"(UTC-03:00) Araguaina", "Araguaina"},
    {"(UTC-03:00) Brasilia", "Brasilia"},
    {"(UTC-03:00) Cayenne, Fortaleza", "Cayenne"},
    {"(UTC-03:00) City of Buenos Aires", "BuenosAires"},
    {"(UTC-03:00) Montevideo", "MondVeeDya"},
    {"(UTC-03:00) Saint Pierre and Miquelon", "SaintPierre"},
    {"(UTC-03:00) Salvatore", "Salvatore"},
    {"(UTC-02:00) Coordinated Universal Time-02", "UTC-02"},
    {"(UTC-01:00) Azores", "Azores"},
    {"(UTC-01:00) Cabo Verde Is.", "CaboVerdeIslands"},
    {"(UTC) Coordinated Universal Time", "UTC-0"},
    {"(UTC+00:00) Dublin, Edinburgh, Lisbon, London", "Dublin"},
    {"(UTC+00:00) Sao Tome", "SaoTome"},
    {"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Amsterdam"},
    {"(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague", "Belgrade"},
    {"(UTC+01:00) Brussels, Copenhagen, Madrid, Paris", "Brussels"},
    {"(UTC+01:00) Sarajevo, Skopje, Warsaw, Zagreb", "Sarajevo"},
    {"(UTC+01:00) Casablanca", "Casablanca"},
    {"(UTC+01:00) West Central Africa", "CentralandwesternAfrica"},
    {"(UTC+02:00) Beirut", "Beirut"},
    {"(UTC+02:00) Chisinau", "Chisinau"},
    {"(UTC+02:00) Damascus", "Damascus"},
    {"(UTC+02:00) Gaza, Hebron", "Gaza"},
    {"(UTC+02:00) Harare, Pretoria", "Harare"},
    {"(UTC+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius", "Helsinki"},
    {"(UTC+02:00) Jerusalem", "Jerusalem"},
    {"(UTC+02:00) Kaliningrad", "Kaliningrad"},
    {"(UTC+02:00) Tripoli", "Tripoli"},
    {"(UTC+02:00) E.Europe", "EasternEurope"},
    {"(UTC+02:00) Windhoek", "Windhoek"},
    {"(UTC+03:00) Amman", "Amman"},
    {"(UTC+03:00) Baghdad", "Baghdad"},
    {"(UTC+03:00) Istanbul", "Istanbul"},
    {"(UTC+03:00) Kuwait, Riyadh", "Kuwait"},
    {"(UTC+03:00) Minsk", "Minsk"},
    {"(UTC+03:00) Moscow, St. Petersburg", "Moscow"},
    {"(UTC+03:30) Tehran", "Tehran"},
    {"(UTC+04:00) Abu Dhabi, Muscat", "AbuDhabi"},
    {"(UTC+04:00) Astrakhan, Ulyanovsk", "Astrakhan"},
    {"(UTC+04:00) Baku", "Baku"},
    {"(UTC+04:00) Izhevsk, Samara", "Izhevsk"},
    {"(UTC+04:00) Port Louis", "PortLouis"},
    {"(UTC+04:00) Saratov", "Saratov"},
    {"(UTC+04:00) Tbilisi", "Tbilisi"},
    {"(UTC+04:00) Yerevan", "Yerevan"},
    {"(UTC+04:30) Kabul", "Kabul"},
    {"(UTC+05:00) Ashgabat, Tashkent", "Ashgabat"},
    {"(UTC+05:00) Ekaterinburg", "Ekaterinburg"},
    {"(UTC+05:00) Islamabad, Karachi", "Islamabad"},
    {"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", "Chennai"},
    {"(UTC+05:30) Sri Jayawardenepura", "SriJayawardenapura"},
    {"(UTC+05:45) Kathmandu", "Kathmandu"},
    {"(UTC+06:00) Astana", "Astana"},
    {"(UTC+06:00) Dhaka", "Dhaka"},
    {"(UTC+06:00) Omsk", "Omsk"},
    {"(UTC+06:30) Yangon (Rangoon)", "Yangon"},
    {"(UTC+07:00) Bangkok, Hanoi, Jakarta", "Bangkok"},
    {"(UTC+07:00) Barnaul, Gorno-Altaysk", "Barnaul"},
    {"(UTC+07:00) Hovd", "Hovd"},
    {"(UTC+07:00) Krasnoyarsk", "Krasnoyarsk"},
    {"(UTC+07:00) Novosibirsk", "Novosibirsk"},
    {"(UTC+07:00) Tomsk", "Tomsk"},
    {"(UTC+08:00) Beijing, Chongqing, Hong Kong, Urumqi", "Beijing"},
    {"(UTC+08:00) Irkutsk", "Irkutsk"},
    {"(UTC+08:00) Kuala Lumpur, Singapore", "KualaLumpur"},
    {"(UTC+08:00) Perth", "Perth"},
    {"(UTC+08:00) Taipei", "Taipei"},
    {"(UTC+08:00) Ulaanbaatar", "Ulaanbaatar"},
    {"(UTC+08:30) Pyongyang", "Pyongyang"},
    {"(UTC+08:45) Eucla", "Eucla"},
    {"(UTC+09:00) Chita", "Chita"},
    {"(UTC+09:00) Osaka, Sapporo, Tokyo", "Osaka"},
    {"(UTC+09:00) Seoul", "Seoul"},
    {"(UTC+09:00) Yakutsk", "Yakutsk"},
    {"(UTC+09:30) Adelaide", "Adelaide"},
    {"(UTC+09:30) Darwin", "Darwin"},
    {"(UTC+10:00) Brisbane", "Brisbane"},
    {"(UTC+10:00) Canberra, Melbourne, Sydney", "Canberra"},
    {"(UTC+10:00) Guam, Port Moresby", "Guam"},
    {"(UTC+10:00) Hobart", "Hobart"},
    {"(UTC+10:00) Vladivostok", "Vladivostok"},
    {"(UTC+10:30) Lord Howe Island", "LordHoweIsland"},
    {"(UTC+11:00) Bougainville Island", "BougainvilleIsland"},
    {"(UTC+11:00) Chokurdakh", "Chokurdakh"},
    {"(UTC+11:00) Magadan", "Magadan"},
    {"(UTC+11:00) Norfolk Island", "NorfolkIsland"},
    {"(UTC+11:00) Sakhalin", "Sakhalin"},
    {"(UTC+12:00) Anadyr, Petropavlovsk-Kamchatsky", "Anadyr"},
    {"(UTC+12:00) Auckland, Wellington", "Auckland"},
    {"(UTC+12:00) Coordinated Universal Time +12", "UTC+12"},
    {"(UTC+12:00) Fiji", "Fiji"},
    {"(UTC+12:45) Chatham Islands", "ChathamIslands"},
    {"(UTC+13:00) Coordinated Universal Time +13", "UTC+13"},
    {"(UTC+13:00) Nuku'alofa", "Nukualofa"},
    {"(UTC+13:00) Samoa", "Samoa"},
    {"(UTC+14:00) Kiritimati Island", "KiritimatiIsland"},
};

// Scans the runs in order and returns the code of the first that contains the row; as runs do not
// overlap, no other could match. Row 46 (Belgrade) passes the runs up to {42, 44, 0} and stops at
// {45, 50, 1}, which gives 1.
int ZoneCodeOfRow(int row) {
    for (const RowRange& range : kRowRanges) {
        if (row >= range.first && row <= range.last) {
            return range.code;
        }
    }
    // Reached for a negative row, such as the -1 that Qt uses for no selection, and for rows from
    // 128 on. Zero would not do as the failure value, because it is the code of the UTC rows.
    return -1;
}

// Checks the range only: the count itself is already out. A code that passes need not belong to a
// row, since 33 lies between codes in use but no run carries it, so a search for a matching row
// can still find nothing.
bool IsKnownZoneCode(int code) { return code >= 0 && code < Quelt::TIME_ZONE_COUNT; }

}  // namespace Rigwright
