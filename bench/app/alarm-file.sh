# Sourced by the start-up scripts: write_alarm_file DIR COUNT writes DIR/Dormis.ini
# with COUNT alarms, all on the weekday two days ahead (none sounds during a
# run), each with DIR/Sounds/ding.wav; with COUNT 0 there is no alarm file.
write_alarm_file() {
    local dir="$1" count="$2" day names i d
    day=$(date -d '+2 day' +%w) # 0 = Sunday
    names=(Sunday Monday Tuesday Wednesday Thursday Friday Saturday)
    rm -f "$dir/Dormis.ini"
    [ "$count" -gt 0 ] || return 0
    {
        for ((i = 0; i < count; i++)); do
            printf '[Dormi%d]\nDescription=Alarm %d\nTime=03/01/03 %02d:%02d:%02d\nEnabled=1\n' \
                "$i" "$i" $((i / 60 % 24)) $((i % 60)) $((i % 60))
            for ((d = 0; d < 7; d++)); do
                printf '%s=%d\n' "${names[d]}" $((d == day ? 1 : 0))
            done
            printf 'SoundFile=%s/Sounds/ding.wav\n' "$dir"
        done
    } >"$dir/Dormis.ini"
}
