#!/usr/bin/env bash
# On dry land the children fetch the rocks lying away from their father and
# pile them at his feet while he rests, and the status panel follows them.
. "$(dirname "$0")/harness.sh"

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
for name in Primus Deuce Treo; do expect_screen "$name, Rock Piling"; done
[ "$(count_in_view + outside 4)" = 5 ] || fail "the rocks do not start away from the father"

# Praise one child while it piles rocks: the one spoken to most leads the
# others, and what it was praised for becomes their favourite pastime.
number=1
for name in Primus Deuce Treo; do
    screen | grep -qF "$name, Rock Piling" && break
    number=$((number + 1))
done
[ $number -le 3 ] || fail "no child is piling rocks any more"
send p
wait_for_message "Praise who? (1-3)"
send $number
for ((i = 0; i < 50; i++)); do
    messages | grep -qE "Praise who\? \(1-3\) \"[^\"]*$name[^\"]*\"" && break
    settle 0.1
done
messages | grep -qE "Praise who\? \(1-3\) \"[^\"]*$name[^\"]*\"" || fail "$name was not praised"

# Rocks dropped on one square show as one, so the pile is judged by what is
# left elsewhere: nothing outside the father's reach, nothing in the children's
# hands, and a child who found nothing more to fetch.
saw_pick_up=0
saw_drop=0
saw_all_done=0
piled=0
for ((turn = 0; turn < 400; turn += 5)); do
    send Space Space Space Space Space
    settle 0.15
    messages | grep -qE '(Primus|Deuce|Treo) picks up a small rock' && saw_pick_up=1
    messages | grep -qE '(Primus|Deuce|Treo) drops a small rock' && saw_drop=1
    messages | grep -qE '(Primus|Deuce|Treo) yells: "All done!"' && saw_all_done=1
    if [ $saw_all_done = 1 ] && [ "$(count_in_view + outside 4)" = 0 ] &&
        [ "$(count_in_view + inside 4)" -ge 1 ] && [ "$(screen | grep -c 'Carrying nothing')" = 4 ]; then
        piled=1
        break
    fi
done
[ $piled = 1 ] || fail "the rocks were not piled near the father"
[ $saw_pick_up = 1 ] || fail "no child was seen picking up a rock"
[ $saw_drop = 1 ] || fail "no child was seen dropping a rock"
expect_screen "You"
[ "$(cell 26 15)" = @ ] || fail "the father moved while resting"

# With nothing left to fetch the children go off to play.
for ((turn = 0; turn < 200; turn += 5)); do
    send Space Space Space Space Space
    settle 0.15
    screen | grep -qE '(Primus|Deuce|Treo), Playing Tag' && break
done
screen | grep -qE '(Primus|Deuce|Treo), Playing Tag' || fail "no child took up tag"

quit_game
pass
