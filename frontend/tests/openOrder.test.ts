import { describe, expect, it } from 'vitest';
import { openQueue, type Arrived } from '../src/shell/openOrder';

/** A read whose answer the test gives when it likes. */
function pending<T>() {
  let answer!: (v: T) => void;
  let refuse!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    answer = res;
    refuse = rej;
  });
  return { promise, answer, refuse };
}

describe('open queue', () => {
  it('places in the order asked for, whatever order the reads answer in, and a failed read or place holds up nothing', async () => {
    const enqueue = openQueue();
    const placed: string[] = [];
    const reads = ['big.xlsx', 'small.md', 'gone.docx', 'deck.pptx', 'last.docx'].map((name) => ({ name, read: pending<string>() }));
    const done = reads.map(({ name, read }) =>
      enqueue(read.promise, (arrived: Arrived<string>) => {
        placed.push(arrived.ok ? arrived.value : `${name} failed: ${String(arrived.error)}`);
        if (name === 'deck.pptx') throw new Error('the editor refused it');
      }),
    );
    reads[4].read.answer('last.docx');
    reads[1].read.answer('small.md');
    reads[2].read.refuse('no such file');
    reads[3].read.answer('deck.pptx');
    await new Promise((r) => setTimeout(r, 10));
    expect(placed).toEqual([]);
    reads[0].read.answer('big.xlsx');
    const settled = await Promise.allSettled(done);
    expect(placed).toEqual(['big.xlsx', 'small.md', 'gone.docx failed: no such file', 'deck.pptx', 'last.docx']);
    expect(settled.map((s) => s.status)).toEqual(['fulfilled', 'fulfilled', 'fulfilled', 'rejected', 'fulfilled']);
  });

  it('a place that waits (a workbook read in pieces) keeps the next one waiting', async () => {
    const enqueue = openQueue();
    const placed: string[] = [];
    const firstPiece = pending<void>();
    const a = enqueue(Promise.resolve('book.xlsx'), async (arrived) => {
      await firstPiece.promise;
      if (arrived.ok) placed.push(arrived.value);
    });
    const b = enqueue(Promise.resolve('note.md'), (arrived) => {
      if (arrived.ok) placed.push(arrived.value);
    });
    await new Promise((r) => setTimeout(r, 10));
    expect(placed).toEqual([]);
    firstPiece.answer();
    await Promise.all([a, b]);
    expect(placed).toEqual(['book.xlsx', 'note.md']);
  });
});
