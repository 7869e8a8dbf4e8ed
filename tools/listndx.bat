#!/bin/sh
# Builds the dBASE III indexes (.NDX) of a freshly extracted broadcasting extract.
#
#   /bin/sh listndx.bat DRIVE FOLDER
#
# Run in FOLDER, which holds the extracted tables and a copy of indexit.exe; DRIVE is the mount
# point that holds FOLDER and is not needed here. An index of table FMSTATIO is named FMSTATI
# plus one character (FMSTATI1.NDX, FMSTATI2.NDX ...): the table's name cut to seven characters,
# then the index's number. The first index that cannot be built stops the batch with a non-zero
# exit code, so the update fails instead of installing an extract with indexes missing.

if [ -n "$2" ]; then
    cd "$2" || exit 1
fi

# index TABLE NDX EXPRESSION
# A table missing from the folder is skipped: an extract need not hold every table.
index() {
    if [ ! -f "$1.DBF" ]; then
        echo "listndx: $1.DBF is not in this extract; $2 skipped"
        return 0
    fi
    ./indexit.exe "$1.DBF" "$2" "$3"
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "listndx: building $2 failed (exit code $status)" >&2
        exit "$status"
    fi
}

index FMSTATIO FMSTATI1.NDX "CALL_SIGN+BANNER"
index FMSTATIO FMSTATI2.NDX "UPPER(CITY)"
index FMSTATIO FMSTATI3.NDX "CHANNEL"
index FMSTATIO FMSTATI4.NDX "FREQUENCY"

index TVSTATIO TVSTATI1.NDX "CALL_SIGN+BANNER"
index TVSTATIO TVSTATI2.NDX "UPPER(CITY)"
index TVSTATIO TVSTATI3.NDX "CHANNEL"

index AMSTATIO AMSTATI1.NDX "CALL_SIGN+BANNER"
index AMSTATIO AMSTATI2.NDX "UPPER(CITY)"
index AMSTATIO AMSTATI3.NDX "FREQUENCY"

index CONTOURS CONTOUR1.NDX "CALLS_BANR+NAME"

index APATSTAT APATSTA1.NDX "CALLS_BANR"
index APATSTAT APATSTA2.NDX "PATT_KEY"
index APATDESC APATDES1.NDX "PATT_KEY"
index APATDAT APATDAT1.NDX "PATT_KEY"
index APATKEY APATKEY1.NDX "PATT_KEY"

index LOOKUP LOOKUP1.NDX "FIELDNAME+CODE"
index CTRYDESC CTRYDES1.NDX "COUNTRY_CO"
index PROVINCE PROVINC1.NDX "PROVINCE"
index PROVINCE PROVINC2.NDX "COUNTRY+PROVINCE"

exit 0
