// Calls from the native side come by a way of their own and can overtake keys the person pressed
// before them: the web view hands the page one key event at a time, each after the page has taken
// the one before. A call says how many key events the native side had handed on when it was made;
// the page holds it until it has seen as many, so that "Bold" pressed after a letter comes after
// that letter. A count that never comes (a key an input method kept) holds a call for `longest`
// milliseconds at most, or as long as the call itself asks; each call then takes the native
// count as the page's own.
export function keyOrder(schedule, longest = 1000) {
  let seen = 0;
  const held = [];

  function release(entry) {
    entry.cancel();
    seen = Math.max(seen, entry.after);
    entry.run();
  }

  // The calls due after the key events seen so far, in the order they came.
  function runDue() {
    while (held.length && held[0].after <= seen) release(held.shift());
  }

  function hold(after, run, wait) {
    const entry = { after, run, cancel: () => {} };
    held.push(entry);
    entry.cancel = schedule(() => {
      const at = held.indexOf(entry);
      if (at < 0) return;
      // The calls before it go first, as they came.
      for (const earlier of held.splice(0, at + 1)) release(earlier);
      runDue();
    }, wait);
  }

  return {
    // At the start of each key event, before it acts: a call due after the events before it runs
    // first; one due after this event runs once this event has acted.
    keyEvent() {
      runDue();
      seen += 1;
      if (held.length) schedule(runDue, 0);
    },
    // Runs `run` once `count` key events have been seen, or after `wait` milliseconds; gives a
    // promise of its value.
    after(count, run, wait = longest) {
      return new Promise((resolve, reject) => {
        const go = () => {
          try {
            resolve(run());
          } catch (error) {
            reject(error);
          }
        };
        if (!Number.isSafeInteger(count) || count < 0) {
          go();
          return;
        }
        if (held.length === 0 && count <= seen) {
          seen = count;
          go();
          return;
        }
        hold(count, go, Number.isSafeInteger(wait) && wait > 0 ? wait : longest);
      });
    },
  };
}
